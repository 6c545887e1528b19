// SPDX-License-Identifier: GPL-3.0-or-later
// Presentation spaces and the drawing calls, recorded into the display list
// of the window each space is associated with.
#include "pm/core/core.h"

/* The colours of the colour indexes as 0x00RRGGBB, CLR_WHITE (-2) first. */
static const ULONG pmColorTable[] = {
    0xffffff, /* CLR_WHITE */
    0x000000, /* CLR_BLACK */
    0xffffff, /* CLR_BACKGROUND */
    0x0000ff, /* CLR_BLUE */
    0xff0000, /* CLR_RED */
    0xff00ff, /* CLR_PINK */
    0x00ff00, /* CLR_GREEN */
    0x00ffff, /* CLR_CYAN */
    0xffff00, /* CLR_YELLOW */
    0x000000, /* CLR_NEUTRAL */
    0x808080, /* CLR_DARKGRAY */
    0x000080, /* CLR_DARKBLUE */
    0x800000, /* CLR_DARKRED */
    0x800080, /* CLR_DARKPINK */
    0x008000, /* CLR_DARKGREEN */
    0x008080, /* CLR_DARKCYAN */
    0x808000, /* CLR_BROWN */
    0xcccccc, /* CLR_PALEGRAY */
};

// Guards every index into pmColorTable, whose 18 entries run from CLR_WHITE to CLR_PALEGRAY
// without a gap. A colour added at either end needs both its table entry and its bound here.
static bool PmValidColor(LONG color)
{
    return color >= CLR_WHITE && color <= CLR_PALEGRAY;
}

// The failure value 0xffffffff cannot be mistaken for a colour, since table entries use only the
// low 24 bits.
ULONG GpiQueryRGBColorOfIndex(LONG lColor)
{
    if (!PmValidColor(lColor))
        return PmFail(PMERR_INVALID_PARAMETER, (ULONG)0xffffffffu);
    // Indexes start at -2, so subtracting CLR_WHITE makes them zero-based: CLR_WHITE gives entry 0
    // and CLR_BLACK (-1) gives entry 1.
    return pmColorTable[lColor - CLR_WHITE];
}

// The pointer leads into pmPresSpaces itself, so callers change the stored space through it and
// must not use it after GpiDestroyPS erases the entry.
static PmPresSpace* PmFindPresSpace(HPS hps)
{
    auto found = pmPresSpaces.find(hps);
    return found == pmPresSpaces.end() ? nullptr : &found->second;
}

/* Appends an item to the display list of the space's window; a space
   without a window draws nothing. */
static void PmRecord(const PmPresSpace& ps, PmDisplayItem item)
{
    PmWindowRec* rec = PmFindWindow(ps.hwnd);
    if (!rec)
        return;
    rec->pub.display.push_back(std::move(item));
    rec->drawn = true;
}

static PmDisplayItem PmItem(PmDisplayItem::Op op, LONG color)
{
    PmDisplayItem item{};
    item.op = op;
    item.color = color;
    return item;
}

// The size must be given but its value is not read. An unknown device context fails even without
// GPIA_ASSOC; a known one without that flag still yields a space with no window, whose drawing
// calls succeed and record nothing.
HPS GpiCreatePS(HAB, HDC hdc, PSIZEL psizlSize, ULONG flOptions)
{
    if (!psizlSize)
        return PmFail(PMERR_INVALID_PARAMETER, (HPS)NULLHANDLE);
    HWND hwnd = NULLHANDLE;
    if (hdc) {
        auto found = pmDeviceContexts.find(hdc);
        if (found == pmDeviceContexts.end())
            return PmFail(PMERR_INVALID_PARAMETER, (HPS)NULLHANDLE);
        if (flOptions & GPIA_ASSOC)
            hwnd = found->second;
    }
    return PmNewPresSpace(hwnd, false);
}

// Erasing an unknown handle removes nothing, so destroying a space twice fails the second time.
// Items already recorded stay, because the display list belongs to the window.
BOOL GpiDestroyPS(HPS hps)
{
    if (!pmPresSpaces.erase(hps))
        return PmFail(PMERR_INVALID_HPS, FALSE);
    return TRUE;
}

BOOL GpiErase(HPS hps)
{
    PmPresSpace* ps = PmFindPresSpace(hps);
    if (!ps)
        return PmFail(PMERR_INVALID_HPS, FALSE);
    if (PmWindowRec* rec = PmFindWindow(ps->hwnd)) {
        // Dropping the old items first keeps the list from growing with each repaint; the one
        // background fill then stands for the whole window. The colour and current position of the
        // space are left alone.
        rec->pub.display.clear();
        PmDisplayItem item = PmItem(PmDisplayItem::FILL, CLR_BACKGROUND);
        WinQueryWindowRect(ps->hwnd, &item.rect);
        PmRecord(*ps, std::move(item));
    }
    return TRUE;
}

// Fills with the colour passed in, not the one set by GpiSetColor, and leaves the current position
// where it was.
BOOL WinFillRect(HPS hps, const RECTL* prcl, LONG lColor)
{
    PmPresSpace* ps = PmFindPresSpace(hps);
    if (!ps)
        return PmFail(PMERR_INVALID_HPS, FALSE);
    if (!prcl || !PmValidColor(lColor))
        return PmFail(PMERR_INVALID_PARAMETER, FALSE);
    PmDisplayItem item = PmItem(PmDisplayItem::FILL, lColor);
    item.rect = *prcl;
    PmRecord(*ps, std::move(item));
    return TRUE;
}

BOOL GpiSetColor(HPS hps, LONG lColor)
{
    PmPresSpace* ps = PmFindPresSpace(hps);
    if (!ps)
        return PmFail(PMERR_INVALID_HPS, FALSE);
    if (!PmValidColor(lColor))
        return PmFail(PMERR_INVALID_PARAMETER, FALSE);
    ps->color = lColor;
    return TRUE;
}

// CLR_NEUTRAL is also a valid colour, so the return value alone does not tell an invalid handle
// from a space set to neutral.
LONG GpiQueryColor(HPS hps)
{
    PmPresSpace* ps = PmFindPresSpace(hps);
    return ps ? ps->color : PmFail(PMERR_INVALID_HPS, (LONG)CLR_NEUTRAL);
}

BOOL GpiMove(HPS hps, const POINTL* pptlPoint)
{
    PmPresSpace* ps = PmFindPresSpace(hps);
    if (!ps)
        return PmFail(PMERR_INVALID_HPS, FALSE);
    if (!pptlPoint)
        return PmFail(PMERR_INVALID_PARAMETER, FALSE);
    ps->position = *pptlPoint;
    return TRUE;
}

// Each line starts where the last one ended: a move to (10,10), then lines to (50,10) and (50,40),
// records two joined segments. The start must be copied into the item before the position is
// updated. The colour is copied too, so a later GpiSetColor does not alter recorded lines.
LONG GpiLine(HPS hps, const POINTL* pptlEndPoint)
{
    PmPresSpace* ps = PmFindPresSpace(hps);
    if (!ps)
        return PmFail(PMERR_INVALID_HPS, (LONG)GPI_ERROR);
    if (!pptlEndPoint)
        return PmFail(PMERR_INVALID_PARAMETER, (LONG)GPI_ERROR);
    PmDisplayItem item = PmItem(PmDisplayItem::LINE, ps->color);
    item.from = ps->position;
    item.to = *pptlEndPoint;
    PmRecord(*ps, std::move(item));
    ps->position = *pptlEndPoint;
    return GPI_OK;
}

BOOL GpiQueryCurrentPosition(HPS hps, PPOINTL pptlPoint)
{
    PmPresSpace* ps = PmFindPresSpace(hps);
    if (!ps)
        return PmFail(PMERR_INVALID_HPS, FALSE);
    if (!pptlPoint)
        return PmFail(PMERR_INVALID_PARAMETER, FALSE);
    *pptlPoint = ps->position;
    return TRUE;
}

// Draws at the current position and then advances it. The advance multiplies the 16.16 box width
// in 64 bits before shifting: 5 bytes at width 0x80000 (8.0) move x by 40, and 3 bytes at 0x88000
// (8.5) move it by 25, the fraction being dropped once for the whole string.
LONG GpiCharString(HPS hps, LONG lCount, const CHAR* pchString)
{
    PmPresSpace* ps = PmFindPresSpace(hps);
    if (!ps)
        return PmFail(PMERR_INVALID_HPS, (LONG)GPI_ERROR);
    if (lCount < 0 || (lCount > 0 && !pchString))
        return PmFail(PMERR_INVALID_PARAMETER, (LONG)GPI_ERROR);
    PmDisplayItem item = PmItem(PmDisplayItem::TEXT, ps->color);
    item.from = ps->position;
    // The count sets the length, so the string needs no terminating zero. A null pointer gets here
    // only with a count of 0 and becomes empty text.
    item.text.assign(pchString ? pchString : "", static_cast<size_t>(lCount));
    item.box = ps->charBox;
    PmRecord(*ps, std::move(item));
    /* The current position moves past the text by the width of the
       character box for each byte, which is what the page layout needs. */
    ps->position.x += static_cast<LONG>((static_cast<int64_t>(lCount) * ps->charBox.cx) >> 16);
    return GPI_OK;
}

BOOL GpiQueryCharBox(HPS hps, PSIZEF psizfxBox)
{
    PmPresSpace* ps = PmFindPresSpace(hps);
    if (!ps)
        return PmFail(PMERR_INVALID_HPS, FALSE);
    if (!psizfxBox)
        return PmFail(PMERR_INVALID_PARAMETER, FALSE);
    *psizfxBox = ps->charBox;
    return TRUE;
}

// Negative sizes are refused, but zero is accepted; with a zero width GpiCharString no longer
// moves the position.
BOOL GpiSetCharBox(HPS hps, const SIZEF* psizfxBox)
{
    PmPresSpace* ps = PmFindPresSpace(hps);
    if (!ps)
        return PmFail(PMERR_INVALID_HPS, FALSE);
    if (!psizfxBox || psizfxBox->cx < 0 || psizfxBox->cy < 0)
        return PmFail(PMERR_INVALID_PARAMETER, FALSE);
    ps->charBox = *psizfxBox;
    return TRUE;
}
