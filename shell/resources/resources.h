// SPDX-License-Identifier: GPL-3.0-or-later
// The planner's compiled-in resources, bound to the program's own module at
// start-up: the menu, accelerator table and icon of the main window, the
// four dialog templates and the help table with its subtable.
#pragma once

#include "pm/pm.h"

extern const RESOURCE VorlixResources[];
extern const ULONG VorlixResourceCount;

extern const MENUTEMPLATE VorlixMenu;
extern const ACCELTABLE VorlixAccelTable;
extern const ICONTEMPLATE VorlixIcon;
extern const DLGTEMPLATE AboutDialog;
extern const DLGTEMPLATE DataEntryDialog;
extern const DLGTEMPLATE ChangeDateDialog;
extern const DLGTEMPLATE LogonDialog;
extern const HELPTABLE VorlixHelpTable[];
extern const HELPSUBTABLE VorlixHelpSubTable[];
