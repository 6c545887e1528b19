// SPDX-License-Identifier: GPL-3.0-or-later
// Dialogs in the terminal: a box at the dialog's place on the screen, its
// controls at their places inside, and the keys of the control that has
// the focus. Entry fields are shown between brackets; what is typed goes
// to the core, which keeps what the field's limit allows.
#include <algorithm>

#include "pm/tty/ttybackend.h"

/* Cells for a pel rectangle: columns by x / 8, rows by y / 20, at least
   one of each. */
static int TtyCellsFor(LONG pels, LONG cell)
{
    LONG n = (pels + cell - 1) / cell;
    return n < 1 ? 1 : static_cast<int>(n);
}

/* A button shows "[ label ]", or "[label]" where that does not fit. */
static std::wstring TtyButtonLabel(const PmWindow* button, bool shortForm)
{
    const std::wstring text = TtyWide(button->text);
    return shortForm ? L"[" + text + L"]" : L"[ " + text + L" ]";
}

/* A control's cells: its text row from the dialog's bottom and columns
   from its left edge. */
struct TtyPlaced {
    HWND hwnd;
    int row, left, width;
    bool button;
};

/* The buttons of one text row, from the left, in a dialog width columns
   wide. They keep their own places when they fit there whole; otherwise
   they are packed against the right edge, in their short form when the
   long one does not fit, and wrapped onto the rows below when even that
   does not. Returns the rows they took below their own. */
static int TtyLayButtons(std::vector<TtyPlaced*>& row, int width)
{
    auto labelWidth = [](const TtyPlaced* b, bool shortForm) {
        return TtyWidth(TtyButtonLabel(PmQueryWindow(b->hwnd), shortForm));
    };
    bool fits = true;
    for (size_t i = 0; i < row.size() && fits; ++i) {
        const int end = row[i]->left + std::max(row[i]->width, labelWidth(row[i], false));
        const int limit = i + 1 < row.size() ? row[i + 1]->left : width;
        fits = end <= limit;
    }
    if (fits)
        return 0;
    for (bool shortForm : {false, true}) {
        int total = -1;
        for (const TtyPlaced* b : row)
            total += labelWidth(b, shortForm) + 1;
        if (total > width && !shortForm)
            continue;
        /* Lines of buttons, each packed against the right edge. */
        int below = 0;
        size_t first = 0;
        while (first < row.size()) {
            size_t last = first;
            int used = labelWidth(row[first], shortForm);
            while (last + 1 < row.size() &&
                   used + 1 + labelWidth(row[last + 1], shortForm) <= width)
                used += 1 + labelWidth(row[++last], shortForm);
            int col = std::max(0, width - used);
            for (size_t i = first; i <= last; ++i) {
                row[i]->row -= below;
                row[i]->left = col;
                row[i]->width = labelWidth(row[i], shortForm);
                col += row[i]->width + 1;
            }
            first = last + 1;
            if (first < row.size())
                ++below;
        }
        return below;
    }
    return 0;
}

/* Every control's cells and the dialog's. A dialog wider than the screen
   is narrowed to it, its controls with it. */
struct TtyDialogLayout {
    TtyRect box;
    std::vector<TtyPlaced> controls;
};

static TtyDialogLayout TtyLayDialog(const PmWindow* dialog)
{
    const RECTL& r = dialog->rect;
    const int templateWidth = TtyCellsFor(r.xRight - r.xLeft, TTY_CELL_CX);
    const int width = std::max(1, std::min(templateWidth, COLS - 2));
    int height = TtyCellsFor(r.yTop - r.yBottom, TTY_CELL_CY);
    TtyDialogLayout lay;
    for (HWND child : dialog->children) {
        const PmWindow* w = PmQueryWindow(child);
        if (!w)
            continue;
        const RECTL& c = w->rect;
        /* A control takes the text row of its middle. */
        const int row = static_cast<int>((c.yBottom + c.yTop) / 2 / TTY_CELL_CY);
        const int left = static_cast<int>(c.xLeft / TTY_CELL_CX) * width / templateWidth;
        const int cols =
            std::max(1, TtyCellsFor(c.xRight - c.xLeft, TTY_CELL_CX) * width / templateWidth);
        lay.controls.push_back({child, row, left, cols, w->visible && w->cls == WC_BUTTON});
    }
    /* A label narrowed with its dialog keeps its text whole up to the next
       control on its row. */
    for (TtyPlaced& p : lay.controls) {
        const PmWindow* w = PmQueryWindow(p.hwnd);
        if (!w || w->cls != WC_STATIC)
            continue;
        int limit = width;
        for (const TtyPlaced& q : lay.controls)
            if (q.row == p.row && q.left > p.left)
                limit = std::min(limit, q.left);
        p.width = std::max(p.width, std::min(TtyWidth(TtyWide(w->text)), limit - p.left));
    }
    /* The buttons row by row; rows they wrap onto grow the dialog at its
       bottom. */
    int grown = 0;
    for (TtyPlaced& p : lay.controls) {
        if (!p.button || p.hwnd == NULLHANDLE)
            continue;
        std::vector<TtyPlaced*> row;
        for (TtyPlaced& q : lay.controls)
            if (q.button && q.row == p.row)
                row.push_back(&q);
        std::stable_sort(row.begin(), row.end(),
                         [](const TtyPlaced* a, const TtyPlaced* b) { return a->left < b->left; });
        const int own = p.row;
        const int below = TtyLayButtons(row, width);
        for (TtyPlaced* q : row)
            q->button = false; /* laid */
        grown = std::max(grown, below - own);
    }
    for (TtyPlaced& p : lay.controls)
        p.row += grown;
    height += grown;

    int left = static_cast<int>(r.xLeft / TTY_CELL_CX);
    int bottom = LINES - 1 - static_cast<int>(r.yBottom / TTY_CELL_CY);
    /* The box and its border stay on the screen. */
    left = std::min(left, COLS - 1 - width);
    left = std::max(left, 1);
    bottom = std::min(bottom, LINES - 2);
    bottom = std::max(bottom, height);
    lay.box = TtyRect{bottom - height + 1, left, bottom, left + width - 1};
    return lay;
}

TtyRect TtyDialogCells(const PmWindow* dialog)
{
    return TtyLayDialog(dialog).box;
}

TtyRect TtyControlCells(const PmWindow* dialog, const PmWindow* control)
{
    const TtyDialogLayout lay = TtyLayDialog(dialog);
    const TtyRect& d = lay.box;
    for (const TtyPlaced& p : lay.controls) {
        if (p.hwnd != control->hwnd)
            continue;
        const int row = std::clamp(d.bottom - p.row, d.top, d.bottom);
        const int left = d.left + p.left;
        return TtyRect{row, left, row, std::min(left + p.width - 1, d.right)};
    }
    return TtyRect{d.bottom, d.left, d.bottom, d.left};
}

static bool TtyTakesFocus(const PmWindow* w)
{
    return w && w->visible && (w->style & WS_TABSTOP) &&
           (w->cls == WC_ENTRYFIELD || w->cls == WC_BUTTON);
}

static TtyFocus* TtyFocusRecord(HWND dialog)
{
    for (TtyFocus& f : ttyFocus)
        if (f.dialog == dialog)
            return &f;
    return nullptr;
}

HWND TtyFocusOf(const PmWindow* dialog)
{
    TtyFocus* f = TtyFocusRecord(dialog->hwnd);
    if (f &&
        std::find(dialog->children.begin(), dialog->children.end(), f->control) !=
            dialog->children.end() &&
        TtyTakesFocus(PmQueryWindow(f->control)))
        return f->control;
    /* The first control in Tab order that takes the focus. */
    for (HWND child : dialog->children)
        if (TtyTakesFocus(PmQueryWindow(child)))
            return child;
    return NULLHANDLE;
}

static void TtySetFocus(HWND dialog, HWND control)
{
    if (TtyFocus* f = TtyFocusRecord(dialog))
        f->control = control;
    else
        ttyFocus.push_back({dialog, control});
    ttyDirty = true;
}

void TtyFocusControl(HWND control)
{
    if (const PmWindow* w = PmQueryWindow(control))
        TtySetFocus(w->parent, control);
}

/* The next (step 1) or previous (step -1) control in Tab order. */
static void TtyMoveFocus(const PmWindow* dialog, int step)
{
    const std::vector<HWND>& kids = dialog->children;
    int n = static_cast<int>(kids.size());
    auto at = std::find(kids.begin(), kids.end(), TtyFocusOf(dialog));
    int start = at == kids.end() ? -1 : static_cast<int>(at - kids.begin());
    for (int k = 1; k <= n; ++k) {
        HWND next = kids[((start + step * k) % n + n) % n];
        if (TtyTakesFocus(PmQueryWindow(next))) {
            TtySetFocus(dialog->hwnd, next);
            return;
        }
    }
}

/* An entry field: its text between brackets at its edges, the end of it
   when it is too long (the field scrolls with the typing), its selection
   in reverse, nothing of a password. */
static void TtyDrawField(const PmWindow* field, const TtyRect& c, bool focused)
{
    int left = c.left + 1, right = c.right - 1;
    int width = right - left + 1;
    const bool unreadable = field->style & ES_UNREADABLE;
    std::wstring text = unreadable ? L"" : TtyWide(field->text);
    size_t selFirst = unreadable ? 0 : TtyWide(field->text.substr(0, field->selFirst)).size();
    size_t selLast = unreadable ? 0 : TtyWide(field->text.substr(0, field->selLast)).size();
    size_t dropped = 0;
    while (TtyWidth(text) > width - (focused ? 1 : 0) && !text.empty()) {
        text.erase(0, 1);
        dropped++;
    }
    /* The field's room is underlined where the terminal shows that; its
       brackets mark it everywhere. */
    attr_t attr = (ttyShowsUnderline ? A_UNDERLINE : A_NORMAL) | (focused ? A_BOLD : A_NORMAL);
    mvaddch(c.top, c.left, '[');
    if (width > 0)
        mvhline(c.top, left, ' ' | attr, width);
    TtyPut(c.top, left, text, attr, left, right);
    selFirst = std::max(selFirst, dropped) - dropped;
    selLast = std::max(selLast, dropped) - dropped;
    if (selLast > selFirst) {
        const std::wstring before = text.substr(0, selFirst);
        TtyPut(c.top, left + TtyWidth(before), text.substr(selFirst, selLast - selFirst),
               attr | A_REVERSE, left, right);
    }
    mvaddch(c.top, c.right, ']');
}

/* The field's text after typing ch (or, with ch 0, a Backspace): a
   selection gives way to it, else it goes at the end. */
static std::string TtyEditedText(const PmWindow* field, wchar_t ch)
{
    std::string text = field->text;
    if (field->selLast > field->selFirst && field->selLast <= text.size()) {
        text.replace(field->selFirst, field->selLast - field->selFirst,
                     ch ? TtyUtf8(ch) : std::string());
        return text;
    }
    return ch ? text + TtyUtf8(ch) : TtyDropLastChar(text);
}

static void TtyDrawButton(const PmWindow* button, const TtyRect& c, bool focused)
{
    int width = c.right - c.left + 1;
    std::wstring label = TtyButtonLabel(button, false);
    if (TtyWidth(label) > width)
        label = TtyButtonLabel(button, true);
    int col = c.left + std::max(0, (width - TtyWidth(label)) / 2);
    TtyPut(c.top, col, label, focused ? A_REVERSE : A_NORMAL, c.left, COLS - 1);
}

static void TtyDrawStatic(const PmWindow* label, const TtyRect& c)
{
    if ((label->style & 0x000fu) != SS_TEXT)
        return;
    std::wstring text = TtyWide(label->text);
    int width = c.right - c.left + 1, col = c.left;
    if (label->style & DT_CENTER)
        col += std::max(0, (width - TtyWidth(text)) / 2);
    else if (label->style & DT_RIGHT)
        col += std::max(0, width - TtyWidth(text));
    TtyPut(c.top, col, text, A_NORMAL, c.left, c.right);
}

void TtyDrawDialog(const PmWindow* dialog)
{
    TtyRect d = TtyDialogCells(dialog);
    TtyBox(d, (dialog->fcf & FCF_TITLEBAR) ? dialog->text : "");
    HWND focus = TtyFocusOf(dialog);
    for (HWND child : dialog->children) {
        const PmWindow* w = PmQueryWindow(child);
        if (!w || !w->visible)
            continue;
        TtyRect c = TtyControlCells(dialog, w);
        if (w->cls == WC_ENTRYFIELD)
            TtyDrawField(w, c, child == focus);
        else if (w->cls == WC_BUTTON)
            TtyDrawButton(w, c, child == focus);
        else
            TtyDrawStatic(w, c);
    }
}

void TtyDialogKey(const PmWindow* dialog, const TtyKey& key)
{
    HWND focus = TtyFocusOf(dialog);
    const PmWindow* control = PmQueryWindow(focus);
    bool field = control && control->cls == WC_ENTRYFIELD;
    ttyDirty = true;
    if (key.function) {
        switch (key.code) {
        case KEY_BTAB:
        case KEY_UP:
            TtyMoveFocus(dialog, -1);
            return;
        case KEY_DOWN:
            TtyMoveFocus(dialog, 1);
            return;
        case KEY_BACKSPACE:
            if (field)
                PmInputText(focus, TtyEditedText(control, 0).c_str());
            return;
        case KEY_ENTER:
            break;
        default: {
            USHORT fs, code;
            if (TtyLayerKey(key, &fs, &code))
                PmInputKey(dialog->hwnd, fs, code);
            return;
        }
        }
    }
    wint_t ch = key.function ? L'\r' : key.code;
    if (ch == L'\t') {
        TtyMoveFocus(dialog, 1);
    } else if (ch == L'\r' || ch == L'\n') {
        /* Enter presses the button that has the focus; in a field it is
           the dialog's Enter, its default button. */
        if (control && control->cls == WC_BUTTON)
            PmInputPushButton(focus);
        else
            PmInputKey(dialog->hwnd, AF_VIRTUALKEY, VK_ENTER);
    } else if (ch == 27) {
        PmInputKey(dialog->hwnd, AF_VIRTUALKEY, VK_ESC);
    } else if (ch == 0x7f || ch == 0x08) {
        if (field)
            PmInputText(focus, TtyEditedText(control, 0).c_str());
    } else if (ch == L' ' && control && control->cls == WC_BUTTON) {
        PmInputPushButton(focus);
    } else if (field && ch >= 0x20 && !key.alt) {
        PmInputText(focus, TtyEditedText(control, static_cast<wchar_t>(ch)).c_str());
    } else {
        USHORT fs, code;
        if (TtyLayerKey(key, &fs, &code))
            PmInputKey(dialog->hwnd, fs, code);
    }
}

void TtyDialogClick(const PmWindow* dialog, int row, int col)
{
    for (HWND child : dialog->children) {
        const PmWindow* w = PmQueryWindow(child);
        if (!TtyTakesFocus(w))
            continue;
        TtyRect c = TtyControlCells(dialog, w);
        if (row != c.top || col < c.left || col > c.right)
            continue;
        TtySetFocus(dialog->hwnd, child);
        if (w->cls == WC_BUTTON)
            PmInputPushButton(child);
        return;
    }
}
