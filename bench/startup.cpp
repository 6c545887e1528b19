// SPDX-License-Identifier: GPL-3.0-or-later
// The planner's start-up as a whole process: the same program as vorlix,
// ending right after the first paint of the page, with the logon dialog
// open. At the first wait for input the Qt events that are due (the
// windows' first exposure and paint among them) are delivered, then the
// message loop ends as if the user had quit. A message box (a startup
// file that cannot be read, say) runs a loop of its own that no user
// would answer here: it is answered at once, and the run fails.
#include "pm/qt/qttest.h"
#include "shell/mainwnd.h"

int main()
{
    QtTestMessageBoxTexts();
    QtTestSetIdleHook([]() {
        QtTestProcessEvents();
        return false;
    });
    const int code = VorlixMain();
    return QtTestMessageBoxTexts().empty() ? code : 1;
}
