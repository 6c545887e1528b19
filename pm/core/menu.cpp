// SPDX-License-Identifier: GPL-3.0-or-later
// Menus of frames, from menu templates.
#include "pm/core/core.h"

// Searches depth first and returns the first match, so an id used twice finds the earlier item. A
// submenu entry can match by its own id before its contents are searched; separators never match.
const MENUITEMTEMPLATE* PmFindMenuItem(const MENUTEMPLATE* menu, USHORT id)
{
    if (!menu || !menu->items)
        return nullptr;
    for (USHORT i = 0; i < menu->count; ++i) {
        const MENUITEMTEMPLATE& item = menu->items[i];
        if (item.id == id && !(item.style & MIS_SEPARATOR))
            return &item;
        if ((item.style & MIS_SUBMENU) && item.submenu)
            if (const MENUITEMTEMPLATE* found = PmFindMenuItem(item.submenu, id))
                return found;
    }
    return nullptr;
}

/* A command of the frame's menu: an item that is neither a submenu nor a
   separator, and not disabled. */
static bool PmMenuCommandEnabled(const PmWindowRec* frame, USHORT id)
{
    // A frame without a menu finds no item, so every id counts as not enabled.
    const MENUITEMTEMPLATE* item = PmFindMenuItem(frame->pub.menu, id);
    return item && !(item->style & MIS_SUBMENU) && !(item->attr & MIA_DISABLED);
}

BOOL PmInputMenuCommand(HWND frame, USHORT id)
{
    PmWindowRec* rec = PmFindWindow(frame);
    if (!rec || rec->pub.kind != PMWK_FRAME || !PmTakesInput(frame) ||
        !PmMenuCommandEnabled(rec, id))
        return FALSE;
    // The client receives menu commands; a frame without one receives them itself.
    HWND target = rec->pub.client ? rec->pub.client : frame;
    return WinPostMsg(target, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, FALSE));
}

// Id 0 clears the highlight. Submenus and disabled items are accepted here, unlike in
// PmInputMenuCommand, so F1 can look up help for them through menuHighlight.
BOOL PmInputMenuHighlight(HWND frame, USHORT id)
{
    PmWindowRec* rec = PmFindWindow(frame);
    if (!rec || rec->pub.kind != PMWK_FRAME || !PmTakesInput(frame))
        return FALSE;
    if (id != 0 && !PmFindMenuItem(rec->pub.menu, id))
        return FALSE;
    rec->menuHighlight = id;
    return TRUE;
}
