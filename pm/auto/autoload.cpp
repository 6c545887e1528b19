// SPDX-License-Identifier: GPL-3.0-or-later
// The planner chooses its backend itself: real windows where a graphical
// display is available, the terminal where there is none and the program
// runs in one. Neither the planner nor its user has to say which.
#include <unistd.h>

#include <cstdlib>

#include "pm/qt/qt.h"
#include "pm/tty/tty.h"

static bool HasSetting(const char* name)
{
    const char* value = getenv(name);
    return value != nullptr && value[0] != '\0';
}

const PmDriver* PmLoadDriver(void)
{
    bool display = HasSetting("DISPLAY") || HasSetting("WAYLAND_DISPLAY") ||
                   HasSetting("QT_QPA_PLATFORM");
    if (!display && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
        return PmTtyDriver();
    }
    // Without a display and without a terminal, the Qt backend says what
    // the planner needs.
    return PmQtDriver();
}
