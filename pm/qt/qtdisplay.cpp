// SPDX-License-Identifier: GPL-3.0-or-later
// Whether there is a display for Qt, told from the environment alone: the
// backend chooser asks before anything of Qt is loaded.
#include <cstdlib>

#include "pm/qt/qt.h"

bool QtDisplayAvailable(void)
{
    const char* names[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}
