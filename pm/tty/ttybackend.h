// SPDX-License-Identifier: GPL-3.0-or-later
// What the files of the terminal backend share: its program-wide variables,
// the mapping between pels and character cells, and the drawing helpers.
// Only pm/tty/ includes this header.
#pragma once

#include <string>
#include <vector>

#include <curses.h>
#include <iconv.h>

#include "pm/core/driver.h"

/* One character cell is this many pels of the layer's coordinates: a text
   row of the page (20 pels) is one terminal line, and an average character
   (8 pels) one column. Dialog units follow, so that a dialog's 8-unit high
   text is one line. */
#define TTY_CELL_CX 8
#define TTY_CELL_CY 20

/* How long the terminal waits after Esc for the rest of a key's sequence;
   a key within this time after Esc counts as Alt held with it. */
#define TTY_ESC_DELAY_MS 25

/* The code the wait for a key gives when the core posted a message at a
   wake-up (a watched folder changed) instead of a key; no key has it. */
#define TTY_KEY_WAKE (KEY_MAX + 1)
/* The smallest terminal that shows a page and its dialogs; a smaller one
   shows only a line that says so. */
#define TTY_MIN_COLS 20
#define TTY_MIN_LINES 8

/* The most text rows of a page that are laid out. */
#define TTY_PAGE_ROWS_MAX 4096

/* ---- program-wide state of the terminal backend --------------------------
   Everything the backend remembers between the core's calls lives here;
   the windows themselves are read from the core's records at each redraw. */

/* Whether curses has the terminal, and whether the screen must be drawn
   again before the next wait for input. */
extern bool ttyStarted;
extern bool ttyDirty;

/* Typed bytes are in the locale's character set; this turns them into
   UTF-8 (open while the terminal is taken). The bytes of a character
   typed so far wait in ttyInputBytes until it is whole. */
extern iconv_t ttyInputCodeset;
extern std::string ttyInputBytes;

/* Frames and dialogs in creation order: later ones are drawn on top. */
extern std::vector<HWND> ttyTopWindows;

/* The control of each dialog that takes the keys, by dialog. */
struct TtyFocus {
    HWND dialog;
    HWND control;
};
extern std::vector<TtyFocus> ttyFocus;

/* In a terminal too low for the whole page, the highest text row under the
   heading that is shown (-1: the top one). */
extern int ttyPageScroll;

/* The help window: the instance whose panel is shown (NULLHANDLE when none
   is), the panel, the chosen link and the first line on the screen. */
extern HWND ttyHelpInstance;
extern PmHelpView ttyHelpView;
extern int ttyHelpLink;
extern int ttyHelpScroll;

/* ---- the terminal (ttyscreen.cpp) ----------------------------------------- */

/* A rectangle of cells, edges included, in screen rows and columns. */
struct TtyRect {
    int top, left, bottom, right;
};

/* Takes the terminal on first use; ends the program when there is none. */
void TtyStart(void);

/* Whether the terminal shows an underline as a line; the Linux console
   shows it as a colour. Set when the terminal is taken over. */
extern bool ttyShowsUnderline;

/* What marks a mnemonic letter: its underline where the terminal shows
   one, else bold. */
attr_t TtyMnemonicAttr(void);

/* Text as the terminal's characters: invalid bytes become U+FFFD. */
std::wstring TtyWide(const std::string& utf8);
/* One typed character as UTF-8. */
std::string TtyUtf8(wchar_t ch);
/* The columns a character takes on the screen: 0 for one that joins the
   character before it (accents, joiners, variation selectors), 1 or 2. */
int TtyCharWidth(wchar_t ch);
/* The columns text takes on the screen. */
int TtyWidth(const std::wstring& text);

/* The columns of the cell that text[i] begins; zero-width characters are
   part of the cell before them and take none. */
int TtyCellWidth(const std::wstring& text, size_t i);
/* The characters of the cell that begins at text[*i], which step *i to the
   next cell. A cell holds at most CCHARW_MAX characters: joining ones past
   that are left out. */
std::wstring TtyCellAt(const std::wstring& text, size_t* i);
/* The text without its last character. */
std::string TtyDropLastChar(const std::string& utf8);

/* Draws text from (row, col), clipped to the columns left..right and to the
   screen. Returns the column after the text. */
int TtyPut(int row, int col, const std::wstring& text, attr_t attr, int left, int right);

/* Clears a rectangle and draws a line around it, outside the rectangle,
   with the title (if any) in its top line. */
void TtyBox(const TtyRect& inside, const std::string& title);

/* Word-wraps text to lines of at most width columns. */
std::vector<std::wstring> TtyWrap(const std::wstring& text, int width);

/* ---- drawing (ttydraw.cpp, ttypage.cpp, ttydialog.cpp, ttyhelp.cpp) ------ */

/* Draws every window and the help window, as the records say now. */
void TtyRedraw(void);

/* The first screen row of a frame's client area, below its title and menu
   bars; the client reaches the bottom and both sides of the screen. */
int TtyClientTop(const PmWindow* frame);

/* Whether the terminal is smaller than the least it needs. */
bool TtyTooSmall(void);

/* Which text row of a client's page (counted from the bottom, as pels
   y / 20) each screen line from top down shows, -1 for none. A page that
   fits stands on the bottom line; a taller one keeps the rows of its
   heading at the top and scrolls the rows under it so that the focus row
   is shown. */
struct TtyPageView {
    int top = 0;            /* the first screen line of the client */
    std::vector<int> rowAt; /* by screen line from top */
};
TtyPageView TtyViewPage(const PmWindow* client, int top);

/* Draws a client's display list into the screen lines from top down to the
   last, with the focus row highlighted. */
void TtyDrawPage(const PmWindow* client, int top);

/* Draws a frame full-screen: title, menu bar and the client's page. */
void TtyDrawFrame(const PmWindow* frame);

/* Draws the menu bar of a frame in a row, with one item shown open. */
void TtyDrawMenuBar(const PmWindow* frame, int row, int openItem);

/* The cells of a dialog (inside its border) and of one of its controls. A
   dialog never runs past the screen's edges, and its buttons are whole:
   where they do not fit at their places they are packed, shortened to
   "[Cancel]" or wrapped onto another row. */
TtyRect TtyDialogCells(const PmWindow* dialog);
TtyRect TtyControlCells(const PmWindow* dialog, const PmWindow* control);

void TtyDrawDialog(const PmWindow* dialog);
void TtyDrawHelp(void);

/* The visible frame, and the dialog on top that takes the keys. */
const PmWindow* TtyVisibleFrame(void);
const PmWindow* TtyTopDialog(void);

/* ---- input (ttyinput.cpp, ttymenu.cpp, ttydialog.cpp, ttyhelp.cpp) ------- */

/* One key as read: a character or a curses KEY_* code, and whether it came
   after Esc (Alt held). */
struct TtyKey {
    bool function; /* code is a KEY_* */
    wint_t code;
    bool alt;
};

/* Waits for the next key; false when the terminal is gone. */
bool TtyReadKey(TtyKey* key);

/* Drops the keys typed but not yet read: those typed before what is on
   the screen now could be seen. */
void TtyDropTypedAhead(void);

/* The key as the layer's AF_* flags and key code, false for keys it has no
   name for. */
bool TtyLayerKey(const TtyKey& key, USHORT* fs, USHORT* code);

/* Runs the open menu of a frame until an item is chosen or it is closed. */
void TtyRunMenu(HWND frame, int openItem);
/* The menu bar item that Alt and this letter open, or -1. */
int TtyMenuBarItemFor(const PmWindow* frame, wint_t letter);
/* The menu bar item under a column of the bar, or -1. */
int TtyMenuBarItemAt(const PmWindow* frame, int col);

void TtyDialogKey(const PmWindow* dialog, const TtyKey& key);
void TtyDialogClick(const PmWindow* dialog, int row, int col);
/* The control of a dialog that takes the keys now. */
HWND TtyFocusOf(const PmWindow* dialog);
/* Gives the keyboard to a control of a dialog (WinSetFocus). */
void TtyFocusControl(HWND control);

void TtyHelpKey(const TtyKey& key);

/* ---- driver entries (ttymsgbox.cpp, ttyhelp.cpp, ttyinput.cpp) ---------- */
ULONG TtyMessageBox(HWND owner, PCSZ text, PCSZ title, ULONG style);
void TtyShowHelp(HWND helpInstance, const PmHelpView* view);
void TtyHideHelp(HWND helpInstance);
BOOL TtyWaitInput(void);
