// SPDX-License-Identifier: GPL-3.0-or-later
// The one narrow interface between the toolkit-free core and a backend.
//
// The core owns every window record, message queue, dialog, menu and display
// list. A backend shows them (the core calls the table below) and turns what
// the user does into calls of the input functions at the end of this file,
// which post or send the messages the planner's design expects. Backends
// never call the public Win*/Gpi* functions from their input handlers; they
// report input and let the core decide.
#pragma once

#include <string>
#include <vector>

#include "pm/pm.h"

/* ---- what the core shows ----------------------------------------------- */

/* One drawing operation of a display list, in the window's page
   coordinates: pels from the bottom-left corner of the window, y upwards. */
struct PmDisplayItem {
    enum Op { FILL, LINE, TEXT } op;
    LONG color;       /* colour index, CLR_* */
    RECTL rect;       /* FILL: the rectangle, inclusive-exclusive */
    POINTL from, to;  /* LINE: both ends; TEXT: from is the baseline start */
    std::string text; /* TEXT: exactly the bytes given to GpiCharString */
    SIZEF box;        /* TEXT: the character box in force */
};

enum PmWindowKind {
    PMWK_FRAME,   /* a standard frame window (WinCreateStdWindow) */
    PMWK_CLIENT,  /* the client window of a standard frame */
    PMWK_DIALOG,  /* a dialog frame built from a template */
    PMWK_CONTROL, /* a control of a dialog: WC_STATIC, WC_BUTTON, WC_ENTRYFIELD */
    PMWK_OBJECT,  /* windows that are never shown, such as help instances */
};

/* The core's record of one window. Backends read it; only the core writes
   it. Rectangles are in pels: a top-level window's from the bottom-left
   corner of the screen (its outer frame rectangle), a child's from the
   bottom-left corner of its parent. */
struct PmWindow {
    HWND hwnd = NULLHANDLE;
    PmWindowKind kind = PMWK_OBJECT;
    std::string cls;
    PFNWP proc = nullptr;
    HWND parent = NULLHANDLE;
    HWND owner = NULLHANDLE;
    ULONG id = 0;
    ULONG style = 0;      /* WS_* and the class's own low bits */
    ULONG classStyle = 0; /* CS_* of the window class */
    ULONG fcf = 0;        /* frames and dialogs: frame creation flags */
    ULONG fs = 0;         /* frames and dialogs: FS_* frame styles */
    RECTL rect = {0, 0, 0, 0};
    std::string text;                           /* title, label or entry-field contents (UTF-8) */
    ULONG textLimit = ENTRYFIELD_DEFAULT_LIMIT; /* entry fields, in bytes */
    /* entry fields: the selected bytes of text, [selFirst, selLast); empty
       once the text changes */
    ULONG selFirst = 0;
    ULONG selLast = 0;
    bool visible = false;

    HWND client = NULLHANDLE;           /* frames: the client window */
    HWND frame = NULLHANDLE;            /* clients: their frame */
    const MENUTEMPLATE* menu = nullptr; /* frames with FCF_MENU */
    const ACCELTABLE* accel = nullptr;  /* frames with FCF_ACCELTABLE */
    const ICONTEMPLATE* icon = nullptr; /* frames with FCF_ICON, SS_ICON statics */
    std::vector<HWND> children;         /* creation order = Tab order */

    std::vector<PmDisplayItem> display; /* what is drawn on the window */
    int focusRow = -1;                  /* clients: see PmQueryFocusRow */

    /* dialogs */
    bool modal = false;
    HWND focus = NULLHANDLE; /* the control WinSetFocus gave the keyboard */
    bool dismissed = false;
    ULONG result = 0;
};

/* One run of text in a help panel: plain text, or a link to another panel. */
struct PmHelpRun {
    std::string text;
    USHORT link = 0;           /* 0: plain text; else the panel it leads to */
    bool contentsLink = false; /* a link to the contents (followed as panel 0) */
};

/* A help panel as the help window shows it. */
struct PmHelpView {
    std::string windowTitle; /* from the initialization record */
    USHORT panel = 0;        /* 0 for the contents */
    std::string title;
    std::vector<std::vector<PmHelpRun>> paragraphs;
};

/* The backend table. A backend sets, by name, the entries for what it
   does; the core takes every entry left null from the null driver. */
struct PmDriver {
    const char* name = nullptr;

    /* display */
    void (*GetScreenSize)(SIZEL* size) = nullptr;
    /* The pels that the frame decorations of these creation flags add on each
       side of the client area: left, bottom, right and top (title bar and
       menu bar included). */
    void (*GetFrameBorders)(ULONG fcf, RECTL* borders) = nullptr;
    /* Average character width and character height of the default font, in
       pels. Dialog units are a quarter and an eighth of them. */
    void (*GetCharMetrics)(LONG* cxAveChar, LONG* cyChar) = nullptr;

    /* windows: the record is complete when these are called */
    BOOL (*CreateWindow)(HWND hwnd) = nullptr;
    void (*DestroyWindow)(HWND hwnd) = nullptr;
    void (*ShowWindow)(HWND hwnd, BOOL show) = nullptr;
    void (*SetWindowPos)(HWND hwnd) = nullptr;
    void (*SetWindowText)(HWND hwnd) = nullptr;
    void (*SetTextLimit)(HWND hwnd) = nullptr;
    void (*SetSelection)(HWND hwnd) = nullptr;
    /* the control, a child of a dialog, has been given the keyboard */
    void (*SetFocus)(HWND hwnd) = nullptr;

    /* painting: the window's display list has changed */
    void (*UpdateWindow)(HWND hwnd) = nullptr;

    /* message boxes: modal, returns an MBID_* */
    ULONG (*MessageBox)(HWND owner, PCSZ text, PCSZ title, ULONG style) = nullptr;

    /* help window */
    void (*ShowHelp)(HWND helpInstance, const PmHelpView* view) = nullptr;
    void (*HideHelp)(HWND helpInstance) = nullptr;

    /* input: blocks until the user did something (reported through the
       input functions below) and returns TRUE; returns FALSE when no input
       can ever come again, after which the core ends its message loops. */
    BOOL (*WaitInput)(void) = nullptr;
};

/* The backend a program uses. Exactly one library linked into a program
   defines it: the Qt backend, the headless backend, or a chooser. */
const PmDriver* PmLoadDriver(void);

/* The always-available driver that shows nothing: screen 1024 x 768, frame
   decorations of a few pels, no input. It fills the gaps of every backend. */
extern const PmDriver pmNullDriver;

/* ---- what backends read -------------------------------------------------- */

/* The core's record of a window, or null for an unknown handle. */
const PmWindow* PmQueryWindow(HWND hwnd);

/* The frame-relative rectangle of a frame's client area. */
BOOL PmQueryClientArea(HWND frame, RECTL* rect);

/* The topmost open system-modal window (dialog or message box owner chain),
   or NULLHANDLE. Input for any other window is dropped by the core. */
HWND PmQueryModalWindow(void);

/* Whether input for this window reaches it now: FALSE while a message box
   is open or another window is the modal one. */
BOOL PmQueryInputAllowed(HWND hwnd);

/* Texts are UTF-8 bytes, read the same way by the core and every backend
   (pm/core/utf8.cpp): a character is a well-formed sequence as Unicode
   defines it, and any other byte stands alone for one U+FFFD. */

/* The bytes of the character that text (size bytes) begins with: 1 to 4,
   1 for a byte that begins no character, 0 for no text. */
size_t PmUtf8CharLength(const char* text, size_t size);

/* The character at text[*at], stepping *at past it. */
char32_t PmUtf8Next(const std::string& text, size_t* at);

/* The longest prefix of text of at most max bytes that does not end inside
   a character. */
std::string PmCutUtf8(const std::string& text, size_t max);

/* The descriptor that becomes readable when a signal ends the session or
   a watched folder changed. A backend's wait for input (WaitInput, and its
   message boxes and menus) watches it beside its own input and then calls
   PmInputWake; when that posted a message, WaitInput returns so that the
   program's loop takes it. */
int PmQueryWakeFd(void);

/* A page as a reader of the screen goes through it: the horizontal lines
   of a window's display list rule it into rows, from the window's bottom
   edge up to the topmost line, and every text belongs to the row its
   baseline lies in. What is written above the topmost line is the page's
   heading. A display list without lines has no rows; all its text is the
   heading. */
struct PmPageRow {
    LONG yBottom, yTop; /* the row's band: yBottom <= y < yTop */
    std::string text;   /* its texts from left to right, joined by a blank */
};
struct PmPage {
    std::string heading;
    std::vector<PmPageRow> rows; /* from the bottom row up */
};
BOOL PmQueryPage(HWND hwnd, PmPage* page);

/* The focus row of a client's page: the index (from the bottom row) of the
   row of PmQueryPage that the keyboard works on. It starts on the top row
   and never leaves the rows; -1 only while the page has none. page, when
   given, receives the page. The backends move it and draw it; the program
   reads it as the window's cursor (WinQueryCursorInfo). */
int PmQueryFocusRow(HWND client, PmPage* page);
/* Moves the focus row, kept within the page's rows. */
BOOL PmSetFocusRow(HWND client, int row);

/* Dispatches one posted message, or the paint of an invalid window,
   without waiting for input. Returns FALSE when nothing is due or the next
   message is WM_QUIT, which stays queued for the program's loop. */
BOOL PmDispatchPending(void);

/* ---- what the user did ------------------------------------------------- */

/* Each input function returns TRUE when the input was taken, FALSE when
   its target does not exist or takes no input now. */

/* A click of mouse button 2 on a client window at (x, y) in its pels. */
BOOL PmInputButton2Click(HWND client, LONG x, LONG y);

/* A menu item of a frame's menu bar was chosen. */
BOOL PmInputMenuCommand(HWND frame, USHORT id);

/* The highlighted menu item of a frame while its menu is open, 0 when none;
   the F1 help request asks for its panel. */
BOOL PmInputMenuHighlight(HWND frame, USHORT id);

/* A key pressed in a window: fs holds AF_CHAR or AF_VIRTUALKEY with
   AF_CONTROL, AF_SHIFT and AF_ALT as held; key is the character (upper
   case for letters) or the VK_* code. Accelerators of the frame, the help
   key, and Enter and Esc in dialogs are handled here. Returns TRUE when the
   key was used. */
BOOL PmInputKey(HWND hwnd, USHORT fs, USHORT key);

/* A push button was pressed. */
BOOL PmInputPushButton(HWND button);

/* The user edited an entry field so that it now reads utf8. The core keeps
   at most the field's limit in bytes without splitting a character, and
   returns what it kept, which the backend shows. */
const char* PmInputText(HWND field, const char* utf8);

/* The window manager asked to close a frame or dialog. */
BOOL PmInputClose(HWND hwnd);

/* A link in the help window was followed; panel 0 is the contents. */
BOOL PmInputHelpLink(HWND helpInstance, USHORT panel);

/* The wake-up descriptor is readable. For a signal the program saves what
   it holds (WM_SAVEAPPLICATION) and ends with exit code 128 + the signal's
   number, so the call does not return. TRUE when a folder watch posted
   its message, FALSE when there was nothing. */
BOOL PmInputWake(void);

/* The terminal or the display is gone, also in the middle of a message
   box or menu: the program saves what it holds (WM_SAVEAPPLICATION), once.
   The backend then answers what waits with its failure result. */
BOOL PmInputSessionEnd(void);
