// SPDX-License-Identifier: GPL-3.0-or-later
// The end of the program after a storage failure.
#pragma once

/* The notice, then the end of the program with exit code 1: what the
   planner does when a file it depends on cannot be read or written. */
[[noreturn]] void StorageFatal(const char* text);
