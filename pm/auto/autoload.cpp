// SPDX-License-Identifier: GPL-3.0-or-later
// The planner chooses its backend itself: real windows where a graphical
// display is available, the terminal where there is none and the program
// runs in one. Neither the planner nor its user has to say which.
#include <unistd.h>

#include "pm/qt/qt.h"
#include "pm/tty/tty.h"

const PmDriver* PmLoadDriver(void)
{
    if (!QtDisplayAvailable() && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
        return PmTtyDriver();
    }
    // Without a display and without a terminal, the Qt backend says what
    // the planner needs.
    return PmQtDriver();
}
