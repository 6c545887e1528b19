// SPDX-License-Identifier: GPL-3.0-or-later
// The help window: the screen given over to one help panel, its title and
// its paragraphs wrapped to the terminal and shown from their top, scrolled
// with Up, Down, PgUp, PgDn, Home and End, with the links between panels to
// choose with Tab, Shift+Tab, Right and Left and follow with Enter.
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

/* The rows of the screen that show the panel's text. */
static int TtyHelpRoom(void)
{
    return std::max(1, LINES - TTY_HELP_HEAD - TTY_HELP_FOOT);
}

/* The first and the last wrapped line that hold a piece of the link. */
static bool TtyHelpLinkLines(const std::vector<TtyHelpLine>& lines, int link, int* first, int* last)
{
    *first = -1;
    for (size_t i = 0; i < lines.size(); ++i)
        for (const TtyHelpPiece& p : lines[i])
            if (p.link == link) {
                if (*first < 0)
                    *first = static_cast<int>(i);
                *last = static_cast<int>(i);
            }
    return *first >= 0;
}

/* The view after a scroll: within the panel, and with the chosen link on
   it, or no link chosen when it has left the view; a link the view shows
   then becomes the chosen one, so that Enter follows what is seen. */
static void TtyScrollHelp(const std::vector<TtyHelpLine>& lines, int room, int links)
{
    ttyHelpScroll =
        std::clamp(ttyHelpScroll, 0, std::max(0, static_cast<int>(lines.size()) - room));
    int first, last;
    if (ttyHelpLink >= 0 && TtyHelpLinkLines(lines, ttyHelpLink, &first, &last) &&
        last >= ttyHelpScroll && first < ttyHelpScroll + room)
        return;
    ttyHelpLink = -1;
    for (int link = 0; link < links && ttyHelpLink < 0; ++link)
        if (TtyHelpLinkLines(lines, link, &first, &last) && first >= ttyHelpScroll &&
            first < ttyHelpScroll + room)
            ttyHelpLink = link;
}

/* The view after the chosen link moved: the link on it. */
static void TtyShowHelpLink(const std::vector<TtyHelpLine>& lines, int room)
{
    int first, last;
    if (!TtyHelpLinkLines(lines, ttyHelpLink, &first, &last))
        return;
    if (first < ttyHelpScroll)
        ttyHelpScroll = first;
    if (last >= ttyHelpScroll + room)
        ttyHelpScroll = std::max(first, last - room + 1);
}

void TtyDrawHelp(void)
{
    int width = std::max(10, COLS - 2);
    std::vector<TtyHelpLine> lines = TtyLayHelp(width);
    int room = TtyHelpRoom();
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
    std::wstring keys = L"Tab: next link  Enter: follow  Up/Down/PgUp/PgDn: scroll  Esc: close";
    TtyPut(LINES - 1, 1, keys, A_NORMAL, 0, COLS - 1);
}

void TtyHelpKey(const TtyKey& key)
{
    std::vector<USHORT> links = TtyHelpLinks();
    int n = static_cast<int>(links.size());
    std::vector<TtyHelpLine> lines = TtyLayHelp(std::max(10, COLS - 2));
    int room = TtyHelpRoom();
    int page = std::max(1, room - 1);
    ttyDirty = true;
    /* The chosen link moves with Tab, Shift+Tab, Right and Left; the view
       scrolls with Up, Down, PgUp, PgDn, Home and End. */
    int step = 0, scroll = 0;
    bool follow = false;
    if (key.function) {
        switch (key.code) {
        case KEY_RIGHT:
            step = 1;
            break;
        case KEY_LEFT:
        case KEY_BTAB:
            step = -1;
            break;
        case KEY_DOWN:
            scroll = 1;
            break;
        case KEY_UP:
            scroll = -1;
            break;
        case KEY_NPAGE:
            scroll = page;
            break;
        case KEY_PPAGE:
            scroll = -page;
            break;
        case KEY_HOME:
            scroll = -static_cast<int>(lines.size());
            break;
        case KEY_END:
            scroll = static_cast<int>(lines.size());
            break;
        case KEY_ENTER:
            follow = true;
            break;
        default:
            break;
        }
    } else if (key.code == L'\t') {
        step = 1;
    } else if (key.code == L'\r' || key.code == L'\n') {
        follow = true;
    } else if (key.code == 27 || key.code == L'q' || key.code == L'Q') {
        ttyHelpInstance = NULLHANDLE;
        return;
    }
    if (step && n) {
        ttyHelpLink = ttyHelpLink < 0 ? (step > 0 ? 0 : n - 1) : (ttyHelpLink + step + n) % n;
        TtyShowHelpLink(lines, room);
    } else if (scroll) {
        ttyHelpScroll += scroll;
        TtyScrollHelp(lines, room, n);
    } else if (follow && ttyHelpLink >= 0 && ttyHelpLink < n) {
        PmInputHelpLink(ttyHelpInstance, links[ttyHelpLink]);
    }
}

void TtyShowHelp(HWND helpInstance, const PmHelpView* view)
{
    TtyStart();
    ttyHelpInstance = helpInstance;
    ttyHelpView = *view;
    ttyHelpScroll = 0;
    ttyHelpLink = -1;
    TtyScrollHelp(TtyLayHelp(std::max(10, COLS - 2)), TtyHelpRoom(),
                  static_cast<int>(TtyHelpLinks().size()));
    ttyDirty = true;
}

void TtyHideHelp(HWND helpInstance)
{
    if (ttyHelpInstance == helpInstance) {
        ttyHelpInstance = NULLHANDLE;
        ttyDirty = true;
    }
}
