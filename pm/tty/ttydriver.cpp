// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal backend's table: screen measures in pels of character cells,
// the windows it is told about, and the entries that forward to the files
// that show each kind of window.
#include <algorithm>

#include "pm/tty/tty.h"
#include "pm/tty/ttybackend.h"

static void TtyGetScreenSize(SIZEL* size)
{
    TtyStart();
    *size = {COLS * TTY_CELL_CX, LINES * TTY_CELL_CY};
}

/* A title bar and a menu bar take a line each; borders are drawn outside
   a window's cells. */
static void TtyGetFrameBorders(ULONG fcf, RECTL* borders)
{
    LONG top = ((fcf & FCF_TITLEBAR) ? TTY_CELL_CY : 0) + ((fcf & FCF_MENU) ? TTY_CELL_CY : 0);
    *borders = {0, 0, 0, top};
}

static void TtyGetCharMetrics(LONG* cxAveChar, LONG* cyChar)
{
    *cxAveChar = TTY_CELL_CX;
    *cyChar = TTY_CELL_CY;
}

static BOOL TtyCreateWindow(HWND hwnd)
{
    const PmWindow* rec = PmQueryWindow(hwnd);
    if (!rec)
        return FALSE;
    TtyStart();
    if (rec->kind == PMWK_FRAME || rec->kind == PMWK_DIALOG)
        ttyTopWindows.push_back(hwnd);
    ttyDirty = true;
    return TRUE;
}

static void TtyDestroyWindow(HWND hwnd)
{
    ttyTopWindows.erase(std::remove(ttyTopWindows.begin(), ttyTopWindows.end(), hwnd),
                        ttyTopWindows.end());
    ttyFocus.erase(std::remove_if(ttyFocus.begin(), ttyFocus.end(),
                                  [hwnd](const TtyFocus& f) { return f.dialog == hwnd; }),
                   ttyFocus.end());
    ttyDirty = true;
}

static void TtyShowWindow(HWND, BOOL)
{
    ttyDirty = true;
}

/* Every other change is read from the records at the next redraw. */
static void TtyWindowChanged(HWND)
{
    ttyDirty = true;
}

static const PmDriver TtyDriver = {
    .name = "tty",
    .GetScreenSize = TtyGetScreenSize,
    .GetFrameBorders = TtyGetFrameBorders,
    .GetCharMetrics = TtyGetCharMetrics,
    .CreateWindow = TtyCreateWindow,
    .DestroyWindow = TtyDestroyWindow,
    .ShowWindow = TtyShowWindow,
    .SetWindowPos = TtyWindowChanged,
    .SetWindowText = TtyWindowChanged,
    .SetTextLimit = TtyWindowChanged,
    .SetSelection = TtyWindowChanged,
    .SetFocus = TtyFocusControl,
    .UpdateWindow = TtyWindowChanged,
    .MessageBox = TtyMessageBox,
    .ShowHelp = TtyShowHelp,
    .HideHelp = TtyHideHelp,
    .WaitInput = TtyWaitInput,
};

const PmDriver* PmTtyDriver(void)
{
    return &TtyDriver;
}
