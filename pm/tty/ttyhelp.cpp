// SPDX-License-Identifier: GPL-3.0-or-later
// The help window: the screen given over to one help panel, its title and
// its paragraphs wrapped to the terminal, with the links between panels to
// choose with Tab and the arrow keys and follow with Enter.
#include <algorithm>

#include "pm/tty/ttybackend.h"

/* One piece of a wrapped line: text, and the link it belongs to (-1 for
   plain text). */
struct TtyHelpPiece {
    std::wstring text;
    int link;
};
typedef std::vector<TtyHelpPiece> TtyHelpLine;

/* The lines above and below the panel's text: window title, panel title
   and a blank line; the key line at the bottom. */
static const int TTY_HELP_HEAD = 3;
static const int TTY_HELP_FOOT = 1;

/* The links of the panel in reading order: the panel each leads to. */
static std::vector<USHORT> TtyHelpLinks(void)
{
    std::vector<USHORT> links;
    for (const auto& para : ttyHelpView.paragraphs)
        for (const PmHelpRun& run : para)
            if (run.link || run.contentsLink)
                links.push_back(run.contentsLink ? 0 : run.link);
    return links;
}

/* The panel's paragraphs wrapped to width columns, a blank line between
   two paragraphs. */
static std::vector<TtyHelpLine> TtyLayHelp(int width)
{
    std::vector<TtyHelpLine> lines;
    int link = 0;
    for (const auto& para : ttyHelpView.paragraphs) {
        if (!lines.empty())
            lines.push_back({});
        TtyHelpLine line;
        int used = 0;
        for (const PmHelpRun& run : para) {
            int id = (run.link || run.contentsLink) ? link++ : -1;
            std::wstring text = TtyWide(run.text);
            size_t start = 0;
            while (start < text.size()) {
                /* A word with the blank before it, so that runs meet as
                   they were written. */
                size_t end = text.find(L' ', start + 1);
                std::wstring word = text.substr(
                    start, end == std::wstring::npos ? std::wstring::npos : end - start);
                start = end == std::wstring::npos ? text.size() : end;
                int w = TtyWidth(word);
                if (used + w > width && used > 0) {
                    lines.push_back(line);
                    line.clear();
                    used = 0;
                    if (!word.empty() && word[0] == L' ')
                        word.erase(0, 1), --w;
                }
                line.push_back({word, id});
                used += w;
            }
        }
        lines.push_back(line);
    }
    return lines;
}

void TtyDrawHelp(void)
{
    int width = std::max(10, COLS - 2);
    std::vector<TtyHelpLine> lines = TtyLayHelp(width);
    int room = std::max(1, LINES - TTY_HELP_HEAD - TTY_HELP_FOOT);
    /* The chosen link stays on the screen. */
    for (size_t i = 0; i < lines.size(); ++i)
        for (const TtyHelpPiece& p : lines[i])
            if (p.link == ttyHelpLink) {
                int row = static_cast<int>(i);
                if (row < ttyHelpScroll)
                    ttyHelpScroll = row;
                if (row >= ttyHelpScroll + room)
                    ttyHelpScroll = row - room + 1;
            }
    ttyHelpScroll =
        std::clamp(ttyHelpScroll, 0, std::max(0, static_cast<int>(lines.size()) - room));

    mvhline(0, 0, ' ' | A_REVERSE, COLS);
    std::wstring title = TtyWide(ttyHelpView.windowTitle);
    TtyPut(0, (COLS - TtyWidth(title)) / 2, title, A_REVERSE | A_BOLD, 0, COLS - 1);
    TtyPut(1, 1, TtyWide(ttyHelpView.title), A_BOLD, 1, COLS - 1);
    for (int r = 0; r < room && ttyHelpScroll + r < static_cast<int>(lines.size()); ++r) {
        int col = 1;
        for (const TtyHelpPiece& p : lines[ttyHelpScroll + r]) {
            attr_t attr = A_NORMAL;
            if (p.link >= 0)
                attr = TtyMnemonicAttr() | A_BOLD | (p.link == ttyHelpLink ? A_REVERSE : A_NORMAL);
            col = TtyPut(TTY_HELP_HEAD + r, col, p.text, attr, 1, COLS - 1);
        }
    }
    std::wstring keys = L"Tab: next link  Enter: follow  PgUp/PgDn: scroll  Esc: close";
    TtyPut(LINES - 1, 1, keys, A_NORMAL, 0, COLS - 1);
}

void TtyHelpKey(const TtyKey& key)
{
    std::vector<USHORT> links = TtyHelpLinks();
    int n = static_cast<int>(links.size());
    int page = std::max(1, LINES - TTY_HELP_HEAD - TTY_HELP_FOOT - 1);
    ttyDirty = true;
    if (key.function) {
        switch (key.code) {
        case KEY_DOWN:
        case KEY_RIGHT:
            if (n)
                ttyHelpLink = (ttyHelpLink + 1) % n;
            break;
        case KEY_UP:
        case KEY_LEFT:
        case KEY_BTAB:
            if (n)
                ttyHelpLink = (ttyHelpLink + n - 1) % n;
            break;
        case KEY_NPAGE:
            ttyHelpScroll += page;
            break;
        case KEY_PPAGE:
            ttyHelpScroll -= page;
            break;
        case KEY_ENTER:
            if (n)
                PmInputHelpLink(ttyHelpInstance, links[ttyHelpLink]);
            break;
        default:
            break;
        }
        return;
    }
    if (key.code == L'\t' && n)
        ttyHelpLink = (ttyHelpLink + 1) % n;
    else if ((key.code == L'\r' || key.code == L'\n') && n)
        PmInputHelpLink(ttyHelpInstance, links[ttyHelpLink]);
    else if (key.code == 27 || key.code == L'q' || key.code == L'Q')
        ttyHelpInstance = NULLHANDLE;
}

void TtyShowHelp(HWND helpInstance, const PmHelpView* view)
{
    TtyStart();
    ttyHelpInstance = helpInstance;
    ttyHelpView = *view;
    ttyHelpLink = 0;
    ttyHelpScroll = 0;
    ttyDirty = true;
}

void TtyHideHelp(HWND helpInstance)
{
    if (ttyHelpInstance == helpInstance) {
        ttyHelpInstance = NULLHANDLE;
        ttyDirty = true;
    }
}
