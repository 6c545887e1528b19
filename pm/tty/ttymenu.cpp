// SPDX-License-Identifier: GPL-3.0-or-later
// The menu bar of a frame and its pull-down menus. The bar is drawn in the
// frame's second line; a menu, once opened, keeps the keys until an item is
// chosen or it is closed, and then reports the choice to the core.
#include <algorithm>
#include <cwctype>

#include "pm/tty/ttybackend.h"

/* The gap between two items of the bar, and where the first one starts. */
static const int TTY_BAR_GAP = 2;
static const int TTY_BAR_START = 1;

/* The key an item's text names after a tab, shown at the menu's right. */
static std::wstring TtyItemKey(PCSZ text)
{
    const std::string raw = text ? text : "";
    const size_t tab = raw.find('\t');
    return tab == std::string::npos ? std::wstring() : TtyWide(raw.substr(tab + 1));
}

/* An item's text before any tab without its "~", and the position of its
   mnemonic letter in that text (-1 when it has none). */
static std::wstring TtyItemText(PCSZ text, int* mnemonic)
{
    const std::string all = text ? text : "";
    std::wstring raw = TtyWide(all.substr(0, all.find('\t'))), out;
    *mnemonic = -1;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == L'~' && i + 1 < raw.size()) {
            *mnemonic = static_cast<int>(out.size());
            continue;
        }
        out.push_back(raw[i]);
    }
    return out;
}

static bool TtySelectable(const MENUITEMTEMPLATE& item)
{
    return !(item.style & MIS_SEPARATOR) && !(item.attr & MIA_DISABLED);
}

/* The item of a menu that a letter chooses: the one whose mnemonic it is,
   else one without a mnemonic that begins with it, so that every item of
   the bar can be reached with Alt. -1 when there is none. */
static int TtyItemForLetter(const MENUTEMPLATE* menu, wint_t letter)
{
    for (int pass = 0; pass < 2; ++pass) {
        for (USHORT i = 0; menu && menu->items && i < menu->count; ++i) {
            const MENUITEMTEMPLATE& item = menu->items[i];
            if (!TtySelectable(item))
                continue;
            int m;
            std::wstring t = TtyItemText(item.text, &m);
            int at = pass == 0 ? m : (m < 0 && !t.empty() ? 0 : -1);
            if (at >= 0 && std::towlower(t[at]) == std::towlower(letter))
                return i;
        }
    }
    return -1;
}

/* Draws an item's text with its mnemonic underlined; returns the column
   after it. */
static int TtyPutItem(int row, int col, PCSZ text, attr_t attr, int right)
{
    int m;
    std::wstring t = TtyItemText(text, &m);
    for (int i = 0; i < static_cast<int>(t.size()); ++i)
        col = TtyPut(row, col, std::wstring(1, t[i]), attr | (i == m ? TtyMnemonicAttr() : 0), 0,
                     right);
    return col;
}

/* The column where each bar item starts. */
static std::vector<int> TtyBarColumns(const MENUTEMPLATE* menu)
{
    std::vector<int> cols;
    int col = TTY_BAR_START;
    for (USHORT i = 0; i < menu->count; ++i) {
        int m;
        cols.push_back(col);
        col += TtyWidth(TtyItemText(menu->items[i].text, &m)) + TTY_BAR_GAP;
    }
    return cols;
}

void TtyDrawMenuBar(const PmWindow* frame, int row, int openItem)
{
    const MENUTEMPLATE* menu = frame->menu;
    if (!menu || !menu->items)
        return;
    std::vector<int> cols = TtyBarColumns(menu);
    for (USHORT i = 0; i < menu->count; ++i) {
        attr_t attr = static_cast<int>(i) == openItem ? A_REVERSE : A_NORMAL;
        if (menu->items[i].attr & MIA_DISABLED)
            attr |= A_DIM;
        TtyPutItem(row, cols[i], menu->items[i].text, attr, COLS - 1);
    }
}

int TtyMenuBarItemFor(const PmWindow* frame, wint_t letter)
{
    return TtyItemForLetter(frame->menu, letter);
}

int TtyMenuBarItemAt(const PmWindow* frame, int col)
{
    const MENUTEMPLATE* menu = frame->menu;
    if (!menu || !menu->items)
        return -1;
    std::vector<int> cols = TtyBarColumns(menu);
    for (USHORT i = 0; i < menu->count; ++i) {
        int m;
        int width = TtyWidth(TtyItemText(menu->items[i].text, &m));
        if (col >= cols[i] && col < cols[i] + width)
            return i;
    }
    return -1;
}

/* The next selectable item of a pull-down from index, going by step, or
   -1 when it has none. */
static int TtyNextItem(const MENUTEMPLATE* sub, int index, int step)
{
    int n = sub ? sub->count : 0;
    for (int k = 1; k <= n; ++k) {
        int i = ((index + step * k) % n + n) % n;
        if (TtySelectable(sub->items[i]))
            return i;
    }
    return -1;
}

/* Draws the screen with the bar item open and its pull-down below it. */
static void TtyDrawOpenMenu(const PmWindow* frame, int barRow, int open, int selected)
{
    TtyRedraw();
    if (TtyTooSmall())
        return;
    TtyDrawMenuBar(frame, barRow, open);
    const MENUITEMTEMPLATE& bar = frame->menu->items[open];
    const MENUTEMPLATE* sub = (bar.style & MIS_SUBMENU) ? bar.submenu : nullptr;
    if (sub && sub->items && sub->count > 0) {
        int width = 0, keyWidth = 0;
        for (USHORT i = 0; i < sub->count; ++i) {
            int m;
            width = std::max(width, TtyWidth(TtyItemText(sub->items[i].text, &m)));
            keyWidth = std::max(keyWidth, TtyWidth(TtyItemKey(sub->items[i].text)));
        }
        /* The keys stand right of the items where the terminal is wide
           enough for both. */
        const bool keys = keyWidth > 0 && width + TTY_BAR_GAP + keyWidth + 3 <= COLS;
        if (keys)
            width += TTY_BAR_GAP + keyWidth;
        int left = TtyBarColumns(frame->menu)[open] + 1;
        if (left + width + 2 > COLS)
            left = COLS - width - 2 > 1 ? COLS - width - 2 : 1;
        /* A menu longer than the screen shows the items around the
           selected one. */
        int shown = std::max(1, std::min<int>(sub->count, LINES - barRow - 3));
        int first = std::clamp(selected - shown + 1, 0, sub->count - shown);
        TtyRect in = {barRow + 2, left, barRow + 1 + shown, std::min(left + width + 1, COLS - 2)};
        TtyBox(in, "");
        for (int i = first; i < first + shown; ++i) {
            const MENUITEMTEMPLATE& item = sub->items[i];
            int row = in.top + i - first;
            if (item.style & MIS_SEPARATOR) {
                mvaddch(row, in.left - 1, ACS_LTEE);
                mvhline(row, in.left, ACS_HLINE, in.right - in.left + 1);
                mvaddch(row, in.right + 1, ACS_RTEE);
                continue;
            }
            attr_t attr = static_cast<int>(i) == selected ? A_REVERSE : A_NORMAL;
            if (item.attr & MIA_DISABLED)
                attr |= A_DIM;
            mvhline(row, in.left, ' ' | attr, in.right - in.left + 1);
            TtyPutItem(row, in.left + 1, item.text, attr, in.right);
            const std::wstring key = TtyItemKey(item.text);
            if (keys && !key.empty())
                TtyPut(row, std::max(in.left + 1, in.right - TtyWidth(key)), key, attr, 0,
                       in.right);
        }
    }
    refresh();
}

/* What the open menu does with one key: stays open (0), chooses the
   selected item (1) or closes (-1). */
static int TtyMenuStep(const PmWindow* frame, const TtyKey& key, int* open, int* selected)
{
    const MENUTEMPLATE* menu = frame->menu;
    const MENUITEMTEMPLATE& bar = menu->items[*open];
    const MENUTEMPLATE* sub = (bar.style & MIS_SUBMENU) ? bar.submenu : nullptr;
    auto openBar = [&](int item) {
        *open = item;
        const MENUITEMTEMPLATE& b = menu->items[item];
        *selected = (b.style & MIS_SUBMENU) ? TtyNextItem(b.submenu, -1, 1) : -1;
    };
    if (key.function) {
        switch (key.code) {
        case KEY_LEFT:
            openBar((*open + menu->count - 1) % menu->count);
            return 0;
        case KEY_RIGHT:
            openBar((*open + 1) % menu->count);
            return 0;
        case KEY_UP:
            *selected = TtyNextItem(sub, *selected, -1);
            return 0;
        case KEY_DOWN:
            *selected = TtyNextItem(sub, *selected, 1);
            return 0;
        case KEY_ENTER:
            return 1;
        case KEY_F(10):
            return -1;
        default:
            return 0;
        }
    }
    if (key.code == 27)
        return -1;
    if (key.code == L'\r' || key.code == L'\n')
        return 1;
    if (key.alt) {
        int item = TtyMenuBarItemFor(frame, key.code);
        if (item >= 0)
            openBar(item);
        return 0;
    }
    int item = TtyItemForLetter(sub, key.code);
    if (item < 0)
        return 0;
    *selected = item;
    return 1;
}

/* The identifier that the highlighted place of the menu stands for. */
static USHORT TtyMenuHighlightId(const PmWindow* frame, int open, int selected)
{
    const MENUITEMTEMPLATE& bar = frame->menu->items[open];
    if (selected >= 0 && (bar.style & MIS_SUBMENU) && bar.submenu)
        return bar.submenu->items[selected].id;
    return bar.id;
}

void TtyRunMenu(HWND hwndFrame, int open)
{
    const PmWindow* frame = PmQueryWindow(hwndFrame);
    if (!frame || !frame->menu || !frame->menu->items || open < 0 || open >= frame->menu->count)
        return;
    int barRow = (frame->fcf & FCF_TITLEBAR) ? 1 : 0;
    const MENUITEMTEMPLATE& first = frame->menu->items[open];
    int selected = (first.style & MIS_SUBMENU) ? TtyNextItem(first.submenu, -1, 1) : -1;
    int outcome = 0;
    while (outcome == 0) {
        PmInputMenuHighlight(hwndFrame, TtyMenuHighlightId(frame, open, selected));
        TtyDrawOpenMenu(frame, barRow, open, selected);
        TtyKey key;
        if (!TtyReadKey(&key))
            break;
        if (key.function && key.code == KEY_F(1)) {
            /* Help for the highlighted item; the menu closes under it. */
            PmInputKey(hwndFrame, AF_VIRTUALKEY, VK_F1);
            break;
        }
        if (key.function && key.code == KEY_RESIZE)
            continue;
        outcome = TtyMenuStep(frame, key, &open, &selected);
    }
    USHORT chosen = TtyMenuHighlightId(frame, open, selected);
    const MENUITEMTEMPLATE& bar = frame->menu->items[open];
    bool isCommand = (bar.style & MIS_SUBMENU) ? selected >= 0 : TtySelectable(bar);
    PmInputMenuHighlight(hwndFrame, 0);
    if (outcome == 1 && isCommand)
        PmInputMenuCommand(hwndFrame, chosen);
    ttyDirty = true;
}
