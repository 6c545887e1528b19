// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt 6 Widgets backend of the window layer: the planner's windows,
// menus, dialogs, message boxes, help and page as real desktop windows.
#pragma once

#include "pm/core/driver.h"

/* The backend table. The Qt application is started at the first call; with
   no graphical display at all the program ends with a message saying what
   it needs. */
const PmDriver* PmQtDriver(void);

/* Whether the environment names a display for Qt: DISPLAY, WAYLAND_DISPLAY
   or QT_QPA_PLATFORM set and not empty. */
bool QtDisplayAvailable(void);
