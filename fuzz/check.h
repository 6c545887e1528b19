// SPDX-License-Identifier: GPL-3.0-or-later
// The property checks of the fuzz targets: a broken property is a crash,
// which libFuzzer reports and keeps as an input, like any other.
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                \
    do {                                                                                     \
        if (!(condition)) {                                                                  \
            fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition); \
            abort();                                                                         \
        }                                                                                    \
    } while (0)
