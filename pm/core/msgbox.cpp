// SPDX-License-Identifier: GPL-3.0-or-later
// Message boxes: modal notices and questions shown by the backend.
#include <cstdio>

#include "pm/core/core.h"

ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow,
                    ULONG flStyle)
{
    (void)idWindow; /* the help identifier of the box; boxes here have no help */
    if (hwndParent != NULLHANDLE && hwndParent != HWND_DESKTOP && !PmFindWindow(hwndParent))
        return PmFail(PMERR_INVALID_HWND, (ULONG)MBID_ERROR);
    if (hwndOwner != NULLHANDLE && hwndOwner != HWND_DESKTOP && !PmFindWindow(hwndOwner))
        return PmFail(PMERR_INVALID_HWND, (ULONG)MBID_ERROR);
    ULONG buttons = flStyle & 0x000fu;
    if (!pszText || (buttons != MB_OK && buttons != MB_OKCANCEL && buttons != MB_YESNO))
        return PmFail(PMERR_INVALID_PARAMETER, (ULONG)MBID_ERROR);
    /* After the end of the session nobody can answer: the text goes where
       the program's errors go. */
    if (pmSessionEnded) {
        std::fprintf(stderr, "%s\n", pszText);
        return MBID_ERROR;
    }
    /* The user sees the windows as they are drawn now while the box waits;
       until it is answered no window takes input. */
    PmFlushDrawing();
    ++pmMessageBoxDepth;
    ULONG answer =
        PmDriverGet()->MessageBox(hwndOwner, pszText, pszCaption ? pszCaption : "", flStyle);
    --pmMessageBoxDepth;
    return answer;
}
