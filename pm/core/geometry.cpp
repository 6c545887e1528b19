// SPDX-License-Identifier: GPL-3.0-or-later
// Window rectangles: the screen, frames and their client areas, and
// moving and sizing.
#include "pm/core/core.h"

// Gives the size only: the result starts at (0, 0), whatever the window's place in its parent or
// on the screen.
BOOL WinQueryWindowRect(HWND hwnd, PRECTL prclDest)
{
    if (!prclDest)
        return PmFail(PMERR_INVALID_PARAMETER, FALSE);
    if (hwnd == HWND_DESKTOP) {
        SIZEL screen;
        PmDriverGet()->GetScreenSize(&screen);
        *prclDest = {0, 0, screen.cx, screen.cy};
        return TRUE;
    }
    PmWindowRec* rec = PmFindWindow(hwnd);
    if (!rec)
        return PmFail(PMERR_INVALID_HWND, FALSE);
    const RECTL& r = rec->pub.rect;
    *prclDest = {0, 0, r.xRight - r.xLeft, r.yTop - r.yBottom};
    return TRUE;
}

BOOL WinCalcFrameRect(HWND hwndFrame, PRECTL prcl, BOOL fClient)
{
    PmWindowRec* rec = PmFindWindow(hwndFrame);
    if (!rec || (rec->pub.kind != PMWK_FRAME && rec->pub.kind != PMWK_DIALOG))
        return PmFail(PMERR_INVALID_HWND, FALSE);
    if (!prcl)
        return PmFail(PMERR_INVALID_PARAMETER, FALSE);
    RECTL borders;
    PmDriverGet()->GetFrameBorders(rec->pub.fcf, &borders);
    /* FALSE: the rectangle is a client area and grows into its frame;
       TRUE: it is a frame and shrinks to its client area. */
    LONG sign = fClient ? -1 : 1;
    // With borders of 4 left, bottom and right and 24 on top, a frame of (0, 0, 200, 100) shrinks
    // to (4, 4, 196, 76); FALSE turns that back into the frame.
    prcl->xLeft -= sign * borders.xLeft;
    prcl->yBottom -= sign * borders.yBottom;
    prcl->xRight += sign * borders.xRight;
    prcl->yTop += sign * borders.yTop;
    return TRUE;
}

BOOL PmQueryClientArea(HWND frame, RECTL* rect)
{
    PmWindowRec* rec = PmFindWindow(frame);
    if (!rec || !rect)
        return FALSE;
    const RECTL& r = rec->pub.rect;
    *rect = {0, 0, r.xRight - r.xLeft, r.yTop - r.yBottom};
    // Fails for windows that are neither frame nor dialog; rect has been overwritten by then.
    if (!WinCalcFrameRect(frame, rect, TRUE))
        return FALSE;
    /* A frame smaller than its decorations has an empty client area. */
    if (rect->xRight < rect->xLeft)
        rect->xRight = rect->xLeft;
    // With those borders a frame 20 pels high gives yBottom 4 and yTop -4, so yTop is raised to 4.
    if (rect->yTop < rect->yBottom)
        rect->yTop = rect->yBottom;
    return TRUE;
}

// A negative size is refused before anything changes. Without SWP_SIZE or SWP_MOVE, the size or
// the position passed in is ignored.
BOOL WinSetWindowPos(HWND hwnd, HWND, LONG x, LONG y, LONG cx, LONG cy, ULONG fl)
{
    PmWindowRec* rec = PmFindWindow(hwnd);
    if (!rec)
        return PmFail(PMERR_INVALID_HWND, FALSE);
    if ((fl & SWP_SIZE) && (cx < 0 || cy < 0))
        return PmFail(PMERR_INVALID_PARAMETER, FALSE);
    RECTL& r = rec->pub.rect;
    // The old size is taken before r, a reference into the record, is changed; the repaint test
    // below needs it.
    LONG oldCx = r.xRight - r.xLeft, oldCy = r.yTop - r.yBottom;
    LONG newCx = (fl & SWP_SIZE) ? cx : oldCx, newCy = (fl & SWP_SIZE) ? cy : oldCy;
    if (fl & SWP_MOVE) {
        r.xLeft = x;
        r.yBottom = y;
    }
    // The far edges follow the near ones, so a pure move keeps the size: 10 to 110 moved to 50
    // ends at 150.
    r.xRight = r.xLeft + newCx;
    r.yTop = r.yBottom + newCy;
    if (rec->pub.kind == PMWK_FRAME || rec->pub.kind == PMWK_DIALOG)
        PmPlaceClient(rec);
    // A pure move needs no repaint. For a frame, the client's class style decides, since the
    // client is what gets painted.
    if (newCx != oldCx || newCy != oldCy) {
        HWND painted = rec->pub.client ? rec->pub.client : hwnd;
        PmWindowRec* target = PmFindWindow(painted);
        if (target && (target->pub.classStyle & CS_SIZEREDRAW))
            PmInvalidate(painted);
    }
    if (rec->pub.kind != PMWK_OBJECT && (fl & (SWP_SIZE | SWP_MOVE)))
        PmDriverGet()->SetWindowPos(hwnd);
    // Showing comes after the new rectangle is set and reported, so the window appears in its new
    // place. If both flags are given, hiding comes last and wins.
    if (fl & SWP_SHOW)
        WinShowWindow(hwnd, TRUE);
    if (fl & SWP_HIDE)
        WinShowWindow(hwnd, FALSE);
    return TRUE;
}
