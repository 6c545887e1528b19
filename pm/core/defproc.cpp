// SPDX-License-Identifier: GPL-3.0-or-later
// Default processing of window messages and the system pointers.
#include "pm/core/core.h"

/* System pointers are handles of their own kind: this base plus the
   SPTR_* number. */
static const HPOINTER SYSPOINTER_BASE = 0x10000;

MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM, MPARAM)
{
    switch (msg) {
    case WM_CLOSE:
        /* A close request ends the program's message loop. */
        WinPostMsg(NULLHANDLE, WM_QUIT, MPVOID, MPVOID);
        return 0;
    case WM_PAINT:
        if (PmWindowRec* rec = PmFindWindow(hwnd))
            rec->invalid = false;
        return 0;
    default:
        return 0;
    }
}

HPOINTER WinQuerySysPointer(HWND hwndDesktop, LONG iptr, BOOL)
{
    if (hwndDesktop != HWND_DESKTOP)
        return PmFail(PMERR_INVALID_HWND, (HPOINTER)NULLHANDLE);
    if (iptr != SPTR_ARROW && iptr != SPTR_APPICON)
        return PmFail(PMERR_INVALID_PARAMETER, (HPOINTER)NULLHANDLE);
    return SYSPOINTER_BASE + static_cast<HPOINTER>(iptr);
}
