// SPDX-License-Identifier: GPL-3.0-or-later
// The dialog procedures of the About box, the note entry dialog, the logon
// dialog and the go-to-date dialog.
#pragma once

#include "pm/pm.h"

MRESULT EXPENTRY AboutDlgProc(HWND dialog, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY DateEntryDlgProc(HWND dialog, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY LogonDlgProc(HWND dialog, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY DateChgDlgProc(HWND dialog, ULONG msg, MPARAM mp1, MPARAM mp2);
