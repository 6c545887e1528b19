// SPDX-License-Identifier: GPL-3.0-or-later
// The driver that shows nothing: a fixed screen, plain frame decorations,
// every message box answered at once and no input.
#include "pm/core/core.h"

static const LONG NULL_SCREEN_CX = 1024, NULL_SCREEN_CY = 768;
static const LONG NULL_BORDER = 1;      /* the thin line around a frame */
static const LONG NULL_BAR_HEIGHT = 20; /* a title bar, and a menu bar */
static const LONG NULL_CHAR_CX = 8, NULL_CHAR_CY = 16;

static void NullGetScreenSize(SIZEL* size)
{
    *size = {NULL_SCREEN_CX, NULL_SCREEN_CY};
}

static void NullGetFrameBorders(ULONG fcf, RECTL* borders)
{
    LONG top = NULL_BORDER + ((fcf & FCF_TITLEBAR) ? NULL_BAR_HEIGHT : 0) +
               ((fcf & FCF_MENU) ? NULL_BAR_HEIGHT : 0);
    *borders = {NULL_BORDER, NULL_BORDER, NULL_BORDER, top};
}

static void NullGetCharMetrics(LONG* cxAveChar, LONG* cyChar)
{
    *cxAveChar = NULL_CHAR_CX;
    *cyChar = NULL_CHAR_CY;
}

static BOOL NullCreateWindow(HWND)
{
    return TRUE;
}

/* Every change of a window, its end and a hidden help window: there is
   nothing to show. */
static void NullWindowChanged(HWND) {}

static void NullShowWindow(HWND, BOOL) {}

/* A notice is acknowledged; a question is declined, the answer that
   changes nothing. */
static ULONG NullMessageBox(HWND, PCSZ, PCSZ, ULONG style)
{
    switch (style & 0x000fu) {
    case MB_YESNO:
        return MBID_NO;
    case MB_OKCANCEL:
        return MBID_CANCEL;
    default:
        return MBID_OK;
    }
}

static void NullShowHelp(HWND, const PmHelpView*) {}

static BOOL NullWaitInput(void)
{
    return FALSE;
}

extern const PmDriver pmNullDriver = {
    .name = "null",
    .GetScreenSize = NullGetScreenSize,
    .GetFrameBorders = NullGetFrameBorders,
    .GetCharMetrics = NullGetCharMetrics,
    .CreateWindow = NullCreateWindow,
    .DestroyWindow = NullWindowChanged,
    .ShowWindow = NullShowWindow,
    .SetWindowPos = NullWindowChanged,
    .SetWindowText = NullWindowChanged,
    .SetTextLimit = NullWindowChanged,
    .SetSelection = NullWindowChanged,
    .SetFocus = NullWindowChanged,
    .UpdateWindow = NullWindowChanged,
    .MessageBox = NullMessageBox,
    .ShowHelp = NullShowHelp,
    .HideHelp = NullWindowChanged,
    .WaitInput = NullWaitInput,
};
