// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the terminal: keys (with Alt sent as a leading Esc), the mouse
// and resizes, handed to the help window, the dialog on top or the frame,
// which report them to the core.
#include <algorithm>
#include <cwctype>
#include <poll.h>
#include <unistd.h>

#include "pm/tty/ttybackend.h"

/* Failed reads in a row after which the terminal counts as gone. */
static const int TTY_MAX_FAILED_READS = 100;

/* Whether standard input has been closed or hung up. */
static bool TtyInputGone(void)
{
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    return poll(&p, 1, 0) < 0 || (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool TtyReadKey(TtyKey* key)
{
    wint_t ch = 0;
    int got = ERR;
    for (int failed = 0; (got = get_wch(&ch)) == ERR; ++failed)
        if (failed >= TTY_MAX_FAILED_READS || TtyInputGone())
            return false;
    *key = {got == KEY_CODE_YES, ch, false};
    if (!key->function && ch == 27) {
        timeout(TTY_ESC_DELAY_MS);
        wint_t next = 0;
        int more = get_wch(&next);
        timeout(-1);
        if (more != ERR)
            *key = {more == KEY_CODE_YES, next, true};
    }
    return true;
}

bool TtyLayerKey(const TtyKey& key, USHORT* fs, USHORT* code)
{
    USHORT alt = key.alt ? AF_ALT : 0;
    *fs = AF_VIRTUALKEY | alt;
    if (key.function) {
        if (key.code >= static_cast<wint_t>(KEY_F(1)) && key.code <= static_cast<wint_t>(KEY_F(12))) {
            *code = static_cast<USHORT>(VK_F1 + (key.code - KEY_F(1)));
            return true;
        }
        switch (key.code) {
        case KEY_UP: *code = VK_UP; return true;
        case KEY_DOWN: *code = VK_DOWN; return true;
        case KEY_LEFT: *code = VK_LEFT; return true;
        case KEY_RIGHT: *code = VK_RIGHT; return true;
        case KEY_NPAGE: *code = VK_PAGEDOWN; return true;
        case KEY_PPAGE: *code = VK_PAGEUP; return true;
        case KEY_HOME: *code = VK_HOME; return true;
        case KEY_BACKSPACE: *code = VK_BACKSPACE; return true;
        case KEY_ENTER: *code = VK_ENTER; return true;
        default: return false;
        }
    }
    switch (key.code) {
    case L'\t': *code = VK_TAB; return true;
    case L'\r': *code = VK_ENTER; return true;
    case L'\n': *code = VK_NEWLINE; return true;
    case 27: *code = VK_ESC; return true;
    case 0x7f: *code = VK_BACKSPACE; return true;
    default: break;
    }
    if (key.code >= 1 && key.code <= 26) {
        *fs = AF_CHAR | AF_CONTROL | alt;
        *code = static_cast<USHORT>(L'A' + key.code - 1);
        return true;
    }
    if (key.code < 0x20 || key.code > 0xffff)
        return false;
    *fs = AF_CHAR | alt;
    *code = static_cast<USHORT>(std::towupper(key.code));
    return true;
}

/* The text rows of a frame's client area. */
static int TtyClientRows(const PmWindow* frame)
{
    return std::max(1, LINES - TtyClientTop(frame));
}

/* A button-2 click in the middle of a client text row, at a column. */
static void TtyClickRow(const PmWindow* frame, int row, int col)
{
    ttyPageRow = row;
    PmInputButton2Click(frame->client, col * TTY_CELL_CX + TTY_CELL_CX / 2,
                        row * TTY_CELL_CY + TTY_CELL_CY / 2);
}

static void TtyFrameKey(const PmWindow* frame, const TtyKey& key)
{
    int rows = TtyClientRows(frame);
    if (key.function && key.code == KEY_F(10)) {
        TtyRunMenu(frame->hwnd, 0);
        return;
    }
    if (key.alt && !key.function) {
        int item = TtyMenuBarItemFor(frame, key.code);
        if (item >= 0) {
            TtyRunMenu(frame->hwnd, item);
            return;
        }
    }
    if (key.function && key.code == KEY_UP) {
        ttyPageRow = std::min(ttyPageRow + 1, rows - 1);
        return;
    }
    if (key.function && key.code == KEY_DOWN) {
        ttyPageRow = std::max(ttyPageRow - 1, 0);
        return;
    }
    /* Without a mouse, Enter, Space or n is the click on the chosen row. */
    bool open = key.function ? key.code == KEY_ENTER
                             : !key.alt && (key.code == L'\r' || key.code == L' ' || key.code == L'n');
    if (open) {
        TtyClickRow(frame, ttyPageRow, 0);
        return;
    }
    USHORT fs, code;
    if (TtyLayerKey(key, &fs, &code))
        PmInputKey(frame->hwnd, fs, code);
}

static void TtyMouse(void)
{
    MEVENT ev;
    if (getmouse(&ev) != OK || ttyHelpInstance)
        return;
    bool left = (ev.bstate & (BUTTON1_PRESSED | BUTTON1_CLICKED)) != 0;
    bool right = (ev.bstate & (BUTTON3_PRESSED | BUTTON3_CLICKED)) != 0;
    if (const PmWindow* dialog = TtyTopDialog()) {
        if (left)
            TtyDialogClick(dialog, ev.y, ev.x);
        return;
    }
    const PmWindow* frame = TtyVisibleFrame();
    if (!frame)
        return;
    int top = TtyClientTop(frame);
    if (left && (frame->fcf & FCF_MENU) && ev.y == top - 1) {
        int item = TtyMenuBarItemAt(frame, ev.x);
        if (item >= 0)
            TtyRunMenu(frame->hwnd, item);
        return;
    }
    if (ev.y < top)
        return;
    int row = LINES - 1 - ev.y;
    if (right)
        TtyClickRow(frame, row, ev.x);
    else if (left)
        ttyPageRow = row;
}

BOOL TtyWaitInput(void)
{
    TtyStart();
    if (ttyTopWindows.empty())
        return FALSE;
    if (ttyDirty)
        TtyRedraw();
    TtyKey key;
    if (!TtyReadKey(&key))
        return FALSE;
    /* Any key may change what is shown, if only the chosen row. */
    ttyDirty = true;
    if (key.function && key.code == KEY_RESIZE)
        return TRUE;
    if (key.function && key.code == KEY_MOUSE) {
        TtyMouse();
        return TRUE;
    }
    if (ttyHelpInstance) {
        TtyHelpKey(key);
    } else if (const PmWindow* dialog = TtyTopDialog()) {
        TtyDialogKey(dialog, key);
    } else if (const PmWindow* frame = TtyVisibleFrame()) {
        TtyFrameKey(frame, key);
    }
    return TRUE;
}
