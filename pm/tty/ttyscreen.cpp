// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal itself: taking it over and giving it back, UTF-8 text in
// cells, and boxes. Everything is drawn in the terminal's own colours, as
// only they are sure to read on its background, whatever it is; what
// stands out does so by bold, reverse or underline.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include "pm/tty/ttybackend.h"

static void TtyStop(void)
{
    if (ttyStarted && !isendwin())
        endwin();
}

/* The terminal speaks the locale's character set: curses shows the text
   in it, and typed bytes are turned from it into UTF-8. A character set
   that iconv does not know is read as UTF-8, and so is the POSIX locale's
   (LC_ALL=C, or no locale set at all, as over ssh), which names none:
   notes are UTF-8 whatever the locale, and ASCII is a part of it. */
static void TtyUseLocale(void)
{
    setlocale(LC_ALL, "");
    const char* ctype = setlocale(LC_CTYPE, nullptr);
    if (ctype && (std::strcmp(ctype, "C") == 0 || std::strcmp(ctype, "POSIX") == 0))
        setlocale(LC_CTYPE, "C.UTF-8");
    ttyInputCodeset = iconv_open("UTF-8", nl_langinfo(CODESET));
    if (ttyInputCodeset == reinterpret_cast<iconv_t>(-1))
        ttyInputCodeset = iconv_open("UTF-8", "UTF-8");
}

/* Ctrl+Q, Ctrl+S and Ctrl+Z are the program's keys (Quit, Save, Undo), so
   the terminal must not take them for flow control or for suspending the
   program; Ctrl+C still ends it as everywhere in a terminal. */
static void TtyFreeCtrlKeys(void)
{
    struct termios modes;
    if (tcgetattr(STDIN_FILENO, &modes) == 0) {
        modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
        modes.c_cc[VSUSP] = _POSIX_VDISABLE;
        tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    }
    def_prog_mode();
}

/* Whether the terminal shows an underline as a line: it has one, and it
   is not one of the terminals (the Linux console) that show it as a
   colour of its own, which its terminfo says by forbidding underline with
   colour (bit 2 of ncv). */
static void TtyProbeUnderline(void)
{
    const char* smul = tigetstr(const_cast<char*>("smul"));
    const int ncv = tigetnum(const_cast<char*>("ncv"));
    ttyShowsUnderline = smul && smul != reinterpret_cast<char*>(-1) && !(ncv > 0 && (ncv & 2));
}

void TtyStart(void)
{
    if (ttyStarted)
        return;
    TtyUseLocale();
    SCREEN* screen = newterm(nullptr, stdout, stdin);
    /* A terminal that cannot place the cursor (TERM=dumb) cannot show a
       page either. */
    const char* cup = screen ? tigetstr("cup") : nullptr;
    if (screen && (!cup || cup == reinterpret_cast<char*>(-1))) {
        endwin();
        delscreen(screen);
        screen = nullptr;
    }
    if (!screen) {
        std::fprintf(stderr, "vorlix: the terminal cannot be used (TERM=%s)\n",
                     getenv("TERM") ? getenv("TERM") : "");
        std::exit(1);
    }
    ttyStarted = true;
    atexit(TtyStop);
    set_escdelay(TTY_ESC_DELAY_MS);
    cbreak();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    curs_set(0);
    mousemask(BUTTON1_CLICKED | BUTTON1_PRESSED | BUTTON3_CLICKED | BUTTON3_PRESSED, nullptr);
    mouseinterval(0);
    TtyFreeCtrlKeys();
    TtyProbeUnderline();
    ttyDirty = true;
}

std::wstring TtyWide(const std::string& utf8)
{
    std::wstring out;
    for (size_t at = 0; at < utf8.size();) {
        wchar_t ch = static_cast<wchar_t>(PmUtf8Next(utf8, &at));
        /* Control characters would move the terminal's cursor or start one
           of its sequences; a character the terminal cannot show would
           take columns no one can count. */
        if (ch < 0x20 || (ch >= 0x7f && ch < 0xa0))
            ch = L' ';
        else if (wcwidth(ch) < 0)
            ch = wcwidth(L'\xfffd') > 0 ? L'\xfffd' : L'?';
        out.push_back(ch);
    }
    return out;
}

std::string TtyUtf8(wchar_t ch)
{
    std::string out;
    unsigned long c = static_cast<unsigned long>(ch);
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xc0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xe0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    } else if (c < 0x110000) {
        out.push_back(static_cast<char>(0xf0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    }
    return out;
}

int TtyCharWidth(wchar_t ch)
{
    int w = wcwidth(ch);
    return w < 0 ? 1 : w > 2 ? 2 : w;
}

int TtyWidth(const std::wstring& text)
{
    int width = 0;
    for (size_t i = 0; i < text.size(); ++i)
        width += TtyCellWidth(text, i);
    return width;
}

int TtyCellWidth(const std::wstring& text, size_t i)
{
    /* A zero-width character that begins a text has nothing to join, so
       it takes a cell of its own. */
    int w = TtyCharWidth(text[i]);
    return w == 0 && i == 0 ? 1 : w;
}

std::wstring TtyCellAt(const std::wstring& text, size_t* i)
{
    std::wstring cell(1, text[*i]);
    if (TtyCharWidth(cell[0]) == 0)
        cell[0] = L' ';
    for (++*i; *i < text.size() && TtyCharWidth(text[*i]) == 0; ++*i)
        if (cell.size() < CCHARW_MAX)
            cell.push_back(text[*i]);
    return cell;
}

std::string TtyDropLastChar(const std::string& utf8)
{
    size_t last = 0;
    for (size_t at = 0; at < utf8.size();
         at += PmUtf8CharLength(utf8.data() + at, utf8.size() - at))
        last = at;
    return utf8.substr(0, last);
}

attr_t TtyMnemonicAttr(void)
{
    return ttyShowsUnderline ? A_UNDERLINE : A_BOLD;
}

int TtyPut(int row, int col, const std::wstring& text, attr_t attr, int left, int right)
{
    if (left < 0)
        left = 0;
    if (right > COLS - 1)
        right = COLS - 1;
    if (row < 0 || row >= LINES)
        return col + TtyWidth(text);
    for (size_t i = 0; i < text.size();) {
        int w = TtyCellWidth(text, i);
        std::wstring chars = TtyCellAt(text, &i);
        if (col >= left && col + w - 1 <= right) {
            cchar_t cell;
            if (setcchar(&cell, chars.c_str(), attr, 0, nullptr) == OK)
                mvadd_wch(row, col, &cell);
        }
        col += w;
    }
    return col;
}

void TtyBox(const TtyRect& in, const std::string& title)
{
    for (int row = in.top; row <= in.bottom; ++row)
        mvhline(row, in.left, ' ', in.right - in.left + 1);
    int top = in.top - 1, bottom = in.bottom + 1, left = in.left - 1, right = in.right + 1;
    mvhline(top, left + 1, ACS_HLINE, right - left - 1);
    mvhline(bottom, left + 1, ACS_HLINE, right - left - 1);
    mvvline(top + 1, left, ACS_VLINE, bottom - top - 1);
    mvvline(top + 1, right, ACS_VLINE, bottom - top - 1);
    mvaddch(top, left, ACS_ULCORNER);
    mvaddch(top, right, ACS_URCORNER);
    mvaddch(bottom, left, ACS_LLCORNER);
    mvaddch(bottom, right, ACS_LRCORNER);
    if (!title.empty()) {
        std::wstring t = L" " + TtyWide(title) + L" ";
        int col = left + (right - left + 1 - TtyWidth(t)) / 2;
        TtyPut(top, col, t, A_BOLD, left + 1, right - 1);
    }
}

std::vector<std::wstring> TtyWrap(const std::wstring& text, int width)
{
    std::vector<std::wstring> lines;
    std::wstring line, word;
    auto flushWord = [&]() {
        if (word.empty())
            return;
        if (!line.empty() && TtyWidth(line) + 1 + TtyWidth(word) > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? L"" : L" ") + word;
        word.clear();
    };
    for (wchar_t ch : text) {
        if (ch == L' ')
            flushWord();
        else
            word.push_back(ch);
    }
    flushWord();
    if (!line.empty() || lines.empty())
        lines.push_back(line);
    return lines;
}
