// SPDX-License-Identifier: GPL-3.0-or-later
// A program that always shows real windows.
#include "pm/qt/qt.h"

const PmDriver* PmLoadDriver(void)
{
    return PmQtDriver();
}
