// SPDX-License-Identifier: GPL-3.0-or-later
// The resource directory of the program's own module.
#include "state/ids.h"
#include "shell/resources/resources.h"

// Pairs a resource type and identifier with the compiled-in data; VorlixMain binds the array
// before it creates the window. Menu, accelerators and icon can share ID_RESOURCE because their
// types differ.
const RESOURCE VorlixResources[] = {
    {RT_MENU, ID_RESOURCE, &VorlixMenu},
    {RT_ACCELTABLE, ID_RESOURCE, &VorlixAccelTable},
    {RT_POINTER, ID_RESOURCE, &VorlixIcon},
    {RT_DIALOG, IDD_ABOUT, &AboutDialog},
    {RT_DIALOG, IDD_DATAENTRY, &DataEntryDialog},
    {RT_DIALOG, IDD_CHANGEDATE, &ChangeDateDialog},
    {RT_DIALOG, IDD_LOGON, &LogonDialog},
    {RT_HELPTABLE, ID_HELPTABLE, VorlixHelpTable},
    {RT_HELPSUBTABLE, ID_HELPSUBTABLE, VorlixHelpSubTable},
};
// Taken from the array, so added entries are counted.
const ULONG VorlixResourceCount = sizeof(VorlixResources) / sizeof(VorlixResources[0]);
