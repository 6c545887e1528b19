// SPDX-License-Identifier: GPL-3.0-or-later
// Painting: device contexts, invalid windows, WinBeginPaint/WinEndPaint
// and telling the backend what was drawn.
#include "pm/core/core.h"

void PmInvalidate(HWND hwnd)
{
    PmWindowRec* rec = PmFindWindow(hwnd);
    /* Only windows of a registered class paint themselves; the backend
       draws frames, dialogs and controls from their records. */
    if (rec && rec->pub.kind == PMWK_CLIENT && rec->pub.proc)
        rec->invalid = true;
}

void PmFlushDrawing(void)
{
    for (auto& [hwnd, rec] : pmWindows) {
        if (rec->drawn) {
            rec->drawn = false;
            PmDriverGet()->UpdateWindow(hwnd);
        }
    }
}

BOOL WinInvalidateRect(HWND hwnd, const RECTL*, BOOL)
{
    /* A window is always repainted whole, so the rectangle only says that
       something is due. */
    if (hwnd == HWND_DESKTOP) {
        for (auto& [handle, rec] : pmWindows)
            PmInvalidate(handle);
        return TRUE;
    }
    PmWindowRec* rec = PmFindWindow(hwnd);
    if (!rec)
        return PmFail(PMERR_INVALID_HWND, FALSE);
    PmInvalidate(rec->pub.client ? rec->pub.client : hwnd);
    return TRUE;
}

HDC WinOpenWindowDC(HWND hwnd)
{
    if (!PmFindWindow(hwnd))
        return PmFail(PMERR_INVALID_HWND, (HDC)NULLHANDLE);
    for (auto& [hdc, owner] : pmDeviceContexts)
        if (owner == hwnd)
            return hdc;
    HDC hdc = PmNewHandle();
    pmDeviceContexts[hdc] = hwnd;
    return hdc;
}

HPS PmNewPresSpace(HWND hwnd, bool temporary)
{
    PmPresSpace ps;
    ps.hwnd = hwnd;
    ps.temporary = temporary;
    LONG cxChar, cyChar;
    PmDriverGet()->GetCharMetrics(&cxChar, &cyChar);
    ps.charBox = {MAKEFIXED(cxChar, 0), MAKEFIXED(cyChar, 0)};
    HPS hps = PmNewHandle();
    pmPresSpaces[hps] = ps;
    return hps;
}

HPS WinBeginPaint(HWND hwnd, HPS hps, PRECTL prclPaint)
{
    PmWindowRec* rec = PmFindWindow(hwnd);
    if (!rec)
        return PmFail(PMERR_INVALID_HWND, (HPS)NULLHANDLE);
    if (hps) {
        auto found = pmPresSpaces.find(hps);
        if (found == pmPresSpaces.end() || found->second.hwnd != hwnd)
            return PmFail(PMERR_INVALID_HPS, (HPS)NULLHANDLE);
    } else {
        hps = PmNewPresSpace(hwnd, true);
    }
    if (prclPaint)
        WinQueryWindowRect(hwnd, prclPaint);
    rec->invalid = false;
    return hps;
}

BOOL WinEndPaint(HPS hps)
{
    auto found = pmPresSpaces.find(hps);
    if (found == pmPresSpaces.end())
        return PmFail(PMERR_INVALID_HPS, FALSE);
    if (found->second.temporary)
        pmPresSpaces.erase(found);
    PmFlushDrawing();
    return TRUE;
}
