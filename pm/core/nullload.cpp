// SPDX-License-Identifier: GPL-3.0-or-later
// The backend of programs that show no windows: the null driver.
#include "pm/core/driver.h"

const PmDriver* PmLoadDriver(void)
{
    return &pmNullDriver;
}
