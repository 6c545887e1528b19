// SPDX-License-Identifier: GPL-3.0-or-later
// The help table names the help subtable and the extended help panel of the
// main frame (identifier 255); the subtable gives each item the panel of
// the same number. Item 202 has a panel but no menu item or control.
#include "state/ids.h"
#include "shell/resources/resources.h"

const HELPTABLE VorlixHelpTable[] = {
    {ID_RESOURCE, ID_HELPSUBTABLE, ID_RESOURCE},
    {0, 0, 0},
};

const HELPSUBTABLE VorlixHelpSubTable[] = {
    {IDM_HELP, 200},        {IDM_USINGHELP, 201}, {202, 202},
    {IDM_GENERALHELP, 503}, {IDM_HELPINDEX, 203}, {0, 0},
};
