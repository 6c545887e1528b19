// SPDX-License-Identifier: GPL-3.0-or-later
// A window's display list read as a ruled page (see PmQueryPage), the same
// for every backend: the rows the keyboard moves through and a screen
// reader reads are the rows the page draws. The row the keyboard is on is
// the window's cursor.
#include <algorithm>
#include <set>

#include "pm/core/core.h"

namespace {

// The text is borrowed, not copied: it points into the window's display list and holds only while
// that list stays unchanged, here within one PmQueryPage call.
struct PlacedText {
    LONG x;
    const std::string* text;
};

/* Blanks around a text only align it on the page ("  8:00A"). */
void AppendJoined(std::string* into, const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return;
    // The separator goes in only before a text that is kept, so a blank one leaves no double gap:
    // "  8:00A" and then "Call" give "8:00A Call".
    if (!into->empty())
        *into += ' ';
    *into += text.substr(first, text.find_last_not_of(' ') - first + 1);
}

/* Texts from left to right, joined by a blank. */
std::string JoinByX(std::vector<PlacedText> texts)
{
    // The stable sort keeps texts with the same x in the order they were drawn.
    std::stable_sort(texts.begin(), texts.end(),
                     [](const PlacedText& a, const PlacedText& b) { return a.x < b.x; });
    std::string joined;
    for (const PlacedText& t : texts)
        AppendJoined(&joined, *t.text);
    return joined;
}

} // namespace

BOOL PmQueryPage(HWND hwnd, PmPage* page)
{
    const PmWindowRec* rec = PmFindWindow(hwnd);
    if (!rec || !page)
        return FALSE;
    // The set orders the rules from the bottom up and drops duplicates, so a rule drawn in several
    // pieces counts once.
    std::set<LONG> lines;
    for (const PmDisplayItem& item : rec->pub.display)
        if (item.op == PmDisplayItem::LINE && item.from.y == item.to.y && item.from.x != item.to.x)
            lines.insert(item.from.y);

    page->heading.clear();
    page->rows.clear();
    LONG bottom = 0;
    // Each rule closes the row below it. Rules at 20, 40 and 60 give the rows 0-20, 20-40 and
    // 40-60; a rule at 0 or lower gives none.
    for (LONG y : lines) {
        if (y > bottom)
            page->rows.push_back({bottom, y, std::string()});
        bottom = std::max(bottom, y);
    }
    const LONG top = lines.empty() ? 0 : bottom;

    std::vector<std::vector<PlacedText>> rowTexts(page->rows.size());
    std::vector<PlacedText> headingTexts;
    for (const PmDisplayItem& item : rec->pub.display) {
        if (item.op != PmDisplayItem::TEXT)
            continue;
        const LONG y = item.from.y;
        if (y >= top) {
            headingTexts.push_back({item.from.x, &item.text});
            continue;
        }
        // The lower edge belongs to the row and the upper one does not, so with rules at 20 and 40
        // a text at y 20 lands in the row 20-40. A text below 0 matches no row and is left out.
        for (size_t i = 0; i < page->rows.size(); i++)
            if (y >= page->rows[i].yBottom && y < page->rows[i].yTop)
                rowTexts[i].push_back({item.from.x, &item.text});
    }
    for (size_t i = 0; i < page->rows.size(); i++)
        page->rows[i].text = JoinByX(rowTexts[i]);
    page->heading = JoinByX(headingTexts);
    return TRUE;
}

int PmQueryFocusRow(HWND client, PmPage* page)
{
    PmPage own;
    PmPage* into = page ? page : &own;
    PmWindowRec* rec = PmFindWindow(client);
    if (!rec || !PmQueryPage(client, into))
        return -1;
    const int rows = static_cast<int>(into->rows.size());
    if (rows == 0)
        return -1;
    // Asking also repairs the cursor: an index that no longer fits the page moves to the last row,
    // which is the topmost since rows count from the bottom.
    if (rec->pub.focusRow < 0 || rec->pub.focusRow >= rows)
        rec->pub.focusRow = rows - 1;
    return rec->pub.focusRow;
}

BOOL PmSetFocusRow(HWND client, int row)
{
    PmWindowRec* rec = PmFindWindow(client);
    PmPage page;
    if (!rec || PmQueryFocusRow(client, &page) < 0)
        return FALSE;
    // PmQueryFocusRow has succeeded, so there is at least one row and the upper bound is not
    // negative. With three rows, 7 becomes 2 and -1 becomes 0.
    rec->pub.focusRow = std::clamp(row, 0, static_cast<int>(page.rows.size()) - 1);
    return TRUE;
}

BOOL WinQueryCursorInfo(HWND hwndDesktop, PCURSORINFO pcsri)
{
    if (hwndDesktop != HWND_DESKTOP || !pcsri)
        return FALSE;
    PmPage page;
    const int row = PmQueryFocusRow(pmCursorClient, &page);
    const PmWindowRec* rec = PmFindWindow(pmCursorClient);
    if (row < 0 || !rec)
        return FALSE;
    const PmPageRow& r = page.rows[row];
    *pcsri = CURSORINFO{};
    pcsri->hwnd = pmCursorClient;
    pcsri->x = 0;
    pcsri->y = r.yBottom;
    pcsri->cx = rec->pub.rect.xRight - rec->pub.rect.xLeft;
    pcsri->cy = r.yTop - r.yBottom;
    pcsri->rclClip = RECTL{0, 0, pcsri->cx, rec->pub.rect.yTop - rec->pub.rect.yBottom};
    return TRUE;
}
