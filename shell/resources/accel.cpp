// SPDX-License-Identifier: GPL-3.0-or-later
// The accelerator table of the main window: F1 asks for help, Ctrl+Q quits,
// Ctrl+S saves, the page keys step the day as the Options menu does, Delete
// clears the focus row's note and Ctrl+Z brings back what it replaced.
#include "state/ids.h"
#include "shell/resources/resources.h"

static const ACCEL Accels[] = {
    {AF_VIRTUALKEY | AF_HELP, VK_F1, 0},       {AF_CHAR | AF_CONTROL, 'Q', IDM_QUIT},
    {AF_VIRTUALKEY, VK_PAGEDOWN, IDM_NEXTDAY}, {AF_VIRTUALKEY, VK_PAGEUP, IDM_PREVDAY},
    {AF_VIRTUALKEY, VK_HOME, IDM_TODAY},       {AF_CHAR | AF_CONTROL, 'S', IDM_SAVE},
    {AF_VIRTUALKEY, VK_DELETE, IDM_CLEARNOTE}, {AF_CHAR | AF_CONTROL, 'Z', IDM_UNDO},
};
const ACCELTABLE VorlixAccelTable = {437, sizeof(Accels) / sizeof(Accels[0]), Accels};
