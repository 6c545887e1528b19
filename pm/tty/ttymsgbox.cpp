// SPDX-License-Identifier: GPL-3.0-or-later
// Message boxes: a box in the middle of the screen over the windows, with
// the text and its buttons, answered before anything else takes a key. Esc
// closes a notice; a question waits for Yes or No.
#include <algorithm>
#include <cwctype>

#include "pm/tty/ttybackend.h"

/* The widest a box's text runs before it wraps. */
static const int TTY_MSGBOX_TEXT_MAX = 60;

struct TtyAnswer {
    const wchar_t* label;
    ULONG result;
    wint_t letter; /* the key that gives this answer at once */
};

static std::vector<TtyAnswer> TtyAnswersFor(ULONG style)
{
    switch (style & 0x000fu) {
    case MB_YESNO:
        return {{L"Yes", MBID_YES, L'y'}, {L"No", MBID_NO, L'n'}};
    case MB_OKCANCEL:
        return {{L"OK", MBID_OK, L'o'}, {L"Cancel", MBID_CANCEL, L'c'}};
    default:
        return {{L"OK", MBID_OK, L'o'}};
    }
}

static void TtyDrawMessageBox(const std::vector<std::wstring>& lines, const std::string& title,
                              const std::vector<TtyAnswer>& answers, size_t focused)
{
    TtyRedraw();
    if (TtyTooSmall())
        return;
    std::wstring buttons;
    for (const TtyAnswer& a : answers)
        buttons += std::wstring(buttons.empty() ? L"" : L"  ") + L"[ " + a.label + L" ]";
    int width = TtyWidth(buttons);
    for (const std::wstring& line : lines)
        width = std::max(width, TtyWidth(line));
    width = std::min(std::max(width, TtyWidth(TtyWide(title)) + 2) + 2, COLS - 2);
    int height = static_cast<int>(lines.size()) + 2;
    int top = std::max(1, (LINES - height) / 2), left = std::max(1, (COLS - width) / 2);
    TtyRect in = {top, left, top + height - 1, left + width - 1};
    TtyBox(in, title);
    for (size_t i = 0; i < lines.size(); ++i)
        TtyPut(top + static_cast<int>(i), left + 1, lines[i], A_NORMAL, in.left, in.right);
    int col = left + (width - TtyWidth(buttons)) / 2;
    for (size_t i = 0; i < answers.size(); ++i) {
        std::wstring label = std::wstring(L"[ ") + answers[i].label + L" ]";
        col =
            TtyPut(in.bottom, col, label, i == focused ? A_REVERSE : A_NORMAL, in.left, in.right) +
            2;
    }
    refresh();
}

static ULONG TtyAskUser(PCSZ text, PCSZ title, ULONG style)
{
    std::vector<TtyAnswer> answers = TtyAnswersFor(style);
    int wrap = std::max(10, std::min(TTY_MSGBOX_TEXT_MAX, COLS - 4));
    std::vector<std::wstring> lines;
    std::wstring all = TtyWide(text ? text : "");
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(L'\n', start);
        std::wstring para =
            all.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        for (const std::wstring& line : TtyWrap(para, wrap))
            lines.push_back(line);
        if (end == std::wstring::npos)
            break;
        start = end + 1;
    }
    /* The buttons stay on the screen: a text longer than it is cut, and
       its last line shown ends in "…". */
    const size_t room = static_cast<size_t>(std::max(1, LINES - 4));
    if (lines.size() > room) {
        lines.resize(room);
        lines.back() += L"\x2026";
    }
    std::string caption = title ? title : "";
    size_t focused = 0;
    /* Esc gives the OK of a notice or the Cancel of a choice, but no answer
       to a question, where taking it for No would drop what the question
       is about: No takes its button or Alt with its letter, and keys typed
       before the question was on the screen answer nothing. */
    bool question = (style & 0x000fu) == MB_YESNO;
    ULONG escape = answers.back().result;
    for (bool drawn = false;; drawn = true) {
        TtyDrawMessageBox(lines, caption, answers, focused);
        if (question && !drawn)
            TtyDropTypedAhead();
        TtyKey key;
        if (!TtyReadKey(&key)) {
            /* The terminal is gone: nobody answers any more. */
            PmInputSessionEnd();
            return MBID_ERROR;
        }
        if (key.function) {
            if (key.code == KEY_LEFT || key.code == KEY_BTAB)
                focused = (focused + answers.size() - 1) % answers.size();
            else if (key.code == KEY_RIGHT)
                focused = (focused + 1) % answers.size();
            else if (key.code == KEY_ENTER)
                return answers[focused].result;
            continue;
        }
        if (key.code == L'\r' || key.code == L'\n' || key.code == L' ')
            return answers[focused].result;
        if (key.code == 27 && !question)
            return escape;
        if (key.code == L'\t')
            focused = (focused + 1) % answers.size();
        for (const TtyAnswer& a : answers)
            if (std::towlower(key.code) == a.letter &&
                (key.alt || !question || a.result != MBID_NO))
                return a.result;
    }
}

ULONG TtyMessageBox(HWND, PCSZ text, PCSZ title, ULONG style)
{
    TtyStart();
    ULONG answer = TtyAskUser(text, title, style);
    /* The box is gone: the windows under it are drawn again. */
    ttyDirty = true;
    return answer;
}
