// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing the whole screen from the core's records: the frame at the back,
// the open dialogs on top in the order they came, and the help window over
// everything while it is shown.
#include "pm/tty/ttybackend.h"

const PmWindow* TtyVisibleFrame(void)
{
    for (auto it = ttyTopWindows.rbegin(); it != ttyTopWindows.rend(); ++it) {
        const PmWindow* w = PmQueryWindow(*it);
        if (w && w->kind == PMWK_FRAME && w->visible)
            return w;
    }
    return nullptr;
}

const PmWindow* TtyTopDialog(void)
{
    HWND modal = PmQueryModalWindow();
    if (modal)
        return PmQueryWindow(modal);
    for (auto it = ttyTopWindows.rbegin(); it != ttyTopWindows.rend(); ++it) {
        const PmWindow* w = PmQueryWindow(*it);
        if (w && w->kind == PMWK_DIALOG && w->visible && !w->dismissed)
            return w;
    }
    return nullptr;
}

bool TtyTooSmall(void)
{
    return COLS < TTY_MIN_COLS || LINES < TTY_MIN_LINES;
}

void TtyRedraw(void)
{
    TtyStart();
    erase();
    curs_set(0);
    if (TtyTooSmall()) {
        /* One line that says so; the planner goes on when it grows. */
        std::wstring say = L"The terminal is too small";
        if (TtyWidth(say) > COLS)
            say = L"Too small";
        TtyPut(0, 0, say, A_BOLD, 0, COLS - 1);
    } else if (ttyHelpInstance) {
        TtyDrawHelp();
    } else {
        for (HWND hwnd : ttyTopWindows) {
            const PmWindow* w = PmQueryWindow(hwnd);
            if (!w || !w->visible)
                continue;
            if (w->kind == PMWK_FRAME)
                TtyDrawFrame(w);
        }
        for (HWND hwnd : ttyTopWindows) {
            const PmWindow* w = PmQueryWindow(hwnd);
            if (w && w->kind == PMWK_DIALOG && w->visible && !w->dismissed)
                TtyDrawDialog(w);
        }
        /* The cursor shows in the entry field that takes the keys. */
        const PmWindow* dialog = TtyTopDialog();
        const PmWindow* field = dialog ? PmQueryWindow(TtyFocusOf(dialog)) : nullptr;
        if (field && field->cls == WC_ENTRYFIELD) {
            TtyRect cells = TtyControlCells(dialog, field);
            int col = cells.left + 1;
            if (!(field->style & ES_UNREADABLE))
                col += TtyWidth(TtyWide(field->text));
            if (col > cells.right - 1)
                col = cells.right - 1;
            move(cells.top, col);
            curs_set(1);
        }
    }
    refresh();
    ttyDirty = false;
}
