// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the terminal: keys (with Alt sent as a leading Esc), the mouse
// and resizes, handed to the help window, the dialog on top or the frame,
// which report them to the core.
#include <algorithm>
#include <cerrno>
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

/* The next byte or curses KEY_* code, as getch gives it. While none is
   there it waits for the terminal and the core's wake-up together; a
   wake-up by a signal ends the program there. ERR when the terminal is
   gone. */
static int TtyGetCode(void)
{
    timeout(0);
    int got = getch();
    while (got == ERR) {
        struct pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {PmQueryWakeFd(), POLLIN, 0}};
        int n = poll(p, p[1].fd >= 0 ? 2 : 1, -1);
        if (n < 0 && errno != EINTR)
            break;
        /* A message posted at the wake-up ends the wait like a key, so that
           the program's loop takes it. */
        if (n > 0 && (p[1].revents & POLLIN) && PmInputWake()) {
            timeout(-1);
            return TTY_KEY_WAKE;
        }
        if (n > 0 && (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p[0].revents & POLLIN))
            break;
        /* A resize interrupts the wait and reads as KEY_RESIZE. */
        got = getch();
    }
    timeout(-1);
    return got;
}

/* The next byte or KEY_* code. Waiting, it is ERR only when the terminal
   is gone (gone is set); otherwise it is one read in the time curses was
   given, ERR when nothing came. */
static int TtyReadCode(bool wait, bool* gone)
{
    if (!wait)
        return getch();
    int got = ERR;
    for (int failed = 0; (got = TtyGetCode()) == ERR; ++failed) {
        if (failed >= TTY_MAX_FAILED_READS || TtyInputGone()) {
            *gone = true;
            return ERR;
        }
    }
    return got;
}

/* What the bytes typed so far make in the terminal's character set: one
   character (as UTF-8, with the bytes it took), too few bytes to tell yet,
   or a first byte that begins no character. */
enum TtyDecoded { TTY_CHAR, TTY_INCOMPLETE, TTY_INVALID };

static TtyDecoded TtyDecode(const std::string& bytes, std::string* utf8, size_t* used)
{
    for (size_t n = 1; n <= bytes.size(); ++n) {
        char out[16];
        char* in = const_cast<char*>(bytes.data());
        size_t inLeft = n, outLeft = sizeof out;
        char* to = out;
        iconv(ttyInputCodeset, nullptr, nullptr, nullptr, nullptr);
        if (iconv(ttyInputCodeset, &in, &inLeft, &to, &outLeft) != static_cast<size_t>(-1)) {
            /* A shift sequence of a stateful character set makes no
               character; it is taken with the character after it. */
            if (to == out)
                continue;
            utf8->assign(out, static_cast<size_t>(to - out));
            *used = n;
            return TTY_CHAR;
        }
        if (errno != EINVAL)
            return TTY_INVALID;
    }
    return TTY_INCOMPLETE;
}

/* The next key: a character in any character set the locale names, turned
   into a character of the layer, or a KEY_* code. A byte that begins no
   character is one U+FFFD, and the bytes after it are read again, so a
   stray byte never holds up the keys that follow. */
static bool TtyNextKey(TtyKey* key, bool wait, bool* gone)
{
    for (;;) {
        if (!ttyInputBytes.empty()) {
            std::string utf8;
            size_t used = 0;
            TtyDecoded got = TtyDecode(ttyInputBytes, &utf8, &used);
            if (got == TTY_INVALID) {
                ttyInputBytes.erase(0, 1);
                *key = {false, 0xfffd, false};
                return true;
            }
            if (got == TTY_CHAR) {
                ttyInputBytes.erase(0, used);
                size_t at = 0;
                *key = {false, static_cast<wint_t>(PmUtf8Next(utf8, &at)), false};
                return true;
            }
        }
        int code = TtyReadCode(wait || !ttyInputBytes.empty(), gone);
        if (code == ERR)
            return false;
        /* A function key ends a character that was begun: the bytes so far
           are one U+FFFD, and the key comes next. */
        if (code >= KEY_MIN && !ttyInputBytes.empty()) {
            ttyInputBytes.clear();
            ungetch(code);
            *key = {false, 0xfffd, false};
            return true;
        }
        if (code >= KEY_MIN || (ttyInputBytes.empty() && code < 0x80)) {
            *key = {code >= KEY_MIN, static_cast<wint_t>(code), false};
            return true;
        }
        ttyInputBytes.push_back(static_cast<char>(code));
    }
}

bool TtyReadKey(TtyKey* key)
{
    bool gone = false;
    /* A terminal too small for the page takes no key but its growing. */
    do {
        if (!TtyNextKey(key, true, &gone))
            return false;
    } while (TtyTooSmall() && !(key->function && key->code == KEY_RESIZE));
    if (!key->function && key->code == 27) {
        timeout(TTY_ESC_DELAY_MS);
        TtyKey next;
        bool more = TtyNextKey(&next, false, &gone);
        timeout(-1);
        if (gone)
            return false;
        if (more)
            *key = {next.function, next.code, true};
    }
    return true;
}

void TtyDropTypedAhead(void)
{
    flushinp();
    ttyInputBytes.clear();
}

bool TtyLayerKey(const TtyKey& key, USHORT* fs, USHORT* code)
{
    USHORT alt = key.alt ? AF_ALT : 0;
    *fs = AF_VIRTUALKEY | alt;
    if (key.function) {
        if (key.code >= static_cast<wint_t>(KEY_F(1)) &&
            key.code <= static_cast<wint_t>(KEY_F(12))) {
            *code = static_cast<USHORT>(VK_F1 + (key.code - KEY_F(1)));
            return true;
        }
        switch (key.code) {
        case KEY_UP:
            *code = VK_UP;
            return true;
        case KEY_DOWN:
            *code = VK_DOWN;
            return true;
        case KEY_LEFT:
            *code = VK_LEFT;
            return true;
        case KEY_RIGHT:
            *code = VK_RIGHT;
            return true;
        case KEY_NPAGE:
            *code = VK_PAGEDOWN;
            return true;
        case KEY_PPAGE:
            *code = VK_PAGEUP;
            return true;
        case KEY_HOME:
            *code = VK_HOME;
            return true;
        case KEY_BACKSPACE:
            *code = VK_BACKSPACE;
            return true;
        case KEY_ENTER:
            *code = VK_ENTER;
            return true;
        case KEY_DC:
            *code = VK_DELETE;
            return true;
        default:
            return false;
        }
    }
    switch (key.code) {
    case L'\t':
        *code = VK_TAB;
        return true;
    case L'\r':
        *code = VK_ENTER;
        return true;
    case L'\n':
        *code = VK_NEWLINE;
        return true;
    case 27:
        *code = VK_ESC;
        return true;
    case 0x7f:
        *code = VK_BACKSPACE;
        return true;
    default:
        break;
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

/* The pel y in the middle of a text row of the page (from the bottom). */
static LONG TtyPelOfRow(int row)
{
    return row * TTY_CELL_CY + TTY_CELL_CY / 2;
}

/* The page row that holds a text row becomes the focus row. */
static void TtyFocusTextRow(const PmWindow* client, int row)
{
    const LONG y = TtyPelOfRow(row);
    PmPage page;
    PmQueryPage(client->hwnd, &page);
    for (size_t i = 0; i < page.rows.size(); ++i)
        if (y >= page.rows[i].yBottom && y < page.rows[i].yTop)
            PmSetFocusRow(client->hwnd, static_cast<int>(i));
}

/* Up and Down move the focus row over the page's rows and no further;
   Enter, Space or n clicks it. */
static bool TtyPageKey(const PmWindow* frame, const TtyKey& key)
{
    const PmWindow* client = PmQueryWindow(frame->client);
    PmPage page;
    const int focus = client ? PmQueryFocusRow(client->hwnd, &page) : -1;
    if (focus < 0)
        return false;
    if (key.function && (key.code == KEY_UP || key.code == KEY_DOWN)) {
        PmSetFocusRow(client->hwnd, focus + (key.code == KEY_UP ? 1 : -1));
        return true;
    }
    bool open = key.function
                    ? key.code == KEY_ENTER
                    : !key.alt && (key.code == L'\r' || key.code == L' ' || key.code == L'n');
    if (!open)
        return false;
    const PmPageRow& r = page.rows[focus];
    PmInputButton2Click(frame->client, 0, (r.yBottom + r.yTop) / 2);
    return true;
}

static void TtyFrameKey(const PmWindow* frame, const TtyKey& key)
{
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
    if (TtyPageKey(frame, key))
        return;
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
    const PmWindow* client = PmQueryWindow(frame->client);
    if (ev.y < top || !client)
        return;
    const TtyPageView view = TtyViewPage(client, top);
    const size_t line = static_cast<size_t>(ev.y - top);
    const int row = line < view.rowAt.size() ? view.rowAt[line] : -1;
    if (row < 0)
        return;
    /* A click of either button chooses the row; the right one is button 2. */
    if (left || right)
        TtyFocusTextRow(client, row);
    if (right)
        PmInputButton2Click(frame->client, ev.x * TTY_CELL_CX + TTY_CELL_CX / 2, TtyPelOfRow(row));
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
    if (key.function && (key.code == KEY_RESIZE || key.code == TTY_KEY_WAKE))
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
