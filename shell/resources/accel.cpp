// SPDX-License-Identifier: GPL-3.0-or-later
// The accelerator table of the main window: F1 asks for help, Ctrl+Q quits.
#include "shell/resources/ids.h"
#include "shell/resources/resources.h"

static const ACCEL Accels[] = {
    {AF_VIRTUALKEY | AF_HELP, VK_F1, 0},
    {AF_CHAR | AF_CONTROL, 'Q', IDM_QUIT},
};
const ACCELTABLE VorlixAccelTable = {437, sizeof(Accels) / sizeof(Accels[0]), Accels};
