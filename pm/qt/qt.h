// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt 6 Widgets backend of the window layer: the planner's windows,
// menus, dialogs, message boxes, help and page as real desktop windows.
#pragma once

#include "pm/core/driver.h"

/* The backend table. The Qt application is started at the first call; with
   no graphical display at all the program ends with a message saying what
   it needs. The planner finds it by this name in the Qt module (see
   pm/auto/autoload.cpp). */
extern "C" const PmDriver* PmQtDriver(void);

/* The name of the Qt module's file, and of the entry above in it. */
#define PM_QT_MODULE_FILE "pm_qt.so"
#define PM_QT_MODULE_ENTRY "PmQtDriver"

/* Whether the environment names a display for Qt: DISPLAY, WAYLAND_DISPLAY
   or QT_QPA_PLATFORM set and not empty. */
bool QtDisplayAvailable(void);
