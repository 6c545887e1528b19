// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal backend of the window layer: the planner's windows, menus,
// dialogs, message boxes, help and page shown with curses in a text
// terminal. A program (or the backend chooser) returns this table from its
// PmLoadDriver when it runs in a terminal.
#pragma once

#include "pm/core/driver.h"

/* The backend table. The terminal is taken over at the first call of one
   of its entries and given back when the program exits. */
const PmDriver* PmTtyDriver(void);
