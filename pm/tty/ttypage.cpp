// SPDX-License-Identifier: GPL-3.0-or-later
// A frame in the terminal: the title line, the menu bar and the client's
// display list mapped to character cells.
//
// The frame fills the terminal. Its client area takes the lines below the
// bars: pel y lies in the text row y / 20 counted from the bottom, pel x in
// column x / 8. A page that fits stands on the bottom line, as the page is
// anchored at the bottom of the window; in a lower terminal its heading
// stays on the first line and the hour rows under it scroll with the focus
// row. A ruled line at y is the bottom edge of the row above it, so it is
// shown as the underline of that row, or where the terminal shows no
// underline, as a line through the row's blank cells.
#include <algorithm>
#include <cstdint>

#include "pm/tty/ttybackend.h"

/* One cell of the client area as the display list leaves it. */
struct TtyCell {
    std::wstring ch = L" "; /* a character and those that join it */
    bool bold = false;      /* drawn in a colour other than black or white */
    bool filled = false;    /* coloured by a fill */
    bool ruled = false;     /* underlined by a line */
    bool text = false;      /* written by a text, blanks too */
    bool cont = false;      /* the right half of a wide character */
};

int TtyClientTop(const PmWindow* frame)
{
    int top = 0;
    if (frame->fcf & FCF_TITLEBAR)
        ++top;
    if (frame->fcf & FCF_MENU)
        ++top;
    return top;
}

/* The text row of a pel y, from the bottom; negative below the window. */
static int TtyRowOfPel(int64_t y)
{
    return y < 0 ? -1 : static_cast<int>(y / TTY_CELL_CY);
}

static void TtyDrawTitle(const PmWindow* frame)
{
    mvhline(0, 0, ' ' | A_REVERSE, COLS);
    std::wstring title = TtyWide(frame->text);
    TtyPut(0, (COLS - TtyWidth(title)) / 2, title, A_REVERSE | A_BOLD, 0, COLS - 1);
}

/* Lays a text into a row of cells from column c on. A character is laid
   only where all its cells are in the row; one that lands on half of a
   wide character blanks the other half. */
static void TtyLayText(std::vector<TtyCell>& row, int c, const std::wstring& text, bool bold)
{
    int cols = static_cast<int>(row.size());
    for (size_t i = 0; i < text.size();) {
        int w = TtyCellWidth(text, i);
        std::wstring chars = TtyCellAt(text, &i);
        if (c >= 0 && c + w <= cols) {
            if (row[c].cont && c > 0)
                row[c - 1].ch = L" ";
            if (c + w < cols && row[c + w].cont) {
                row[c + w].ch = L" ";
                row[c + w].cont = false;
            }
            for (int k = 0; k < w; ++k) {
                row[c + k].ch = k == 0 ? chars : L" ";
                row[c + k].bold = bold;
                row[c + k].text = true;
                row[c + k].cont = k > 0;
            }
        }
        c += w;
    }
}

/* Lays the display list into a grid of rows (from the bottom) and columns.
   A line or fill that reaches the client's right edge runs on to the edge
   of the terminal, which is the client's width here. */
static void TtyLayDisplay(const PmWindow* client, std::vector<std::vector<TtyCell>>& grid)
{
    int rows = static_cast<int>(grid.size());
    int cols = COLS;
    int64_t clientRight = int64_t{client->rect.xRight} - client->rect.xLeft;
    auto colOf = [&](LONG x, bool isRight) {
        if (isRight && x >= clientRight)
            return cols;
        return static_cast<int>(x / TTY_CELL_CX);
    };
    for (const PmDisplayItem& item : client->display) {
        /* Black and white are the terminal's own colours; a text in any
           other colour stands out in bold, as no colour is sure to read on
           every terminal's background. */
        const bool bold = item.color != CLR_BLACK && item.color != CLR_WHITE &&
                          item.color != CLR_BACKGROUND && item.color != CLR_NEUTRAL;
        if (item.op == PmDisplayItem::FILL) {
            bool background = item.color == CLR_WHITE || item.color == CLR_BACKGROUND;
            int r0 = TtyRowOfPel(item.rect.yBottom), r1 = TtyRowOfPel(int64_t{item.rect.yTop} - 1);
            int c0 = colOf(item.rect.xLeft, false), c1 = colOf(item.rect.xRight, true);
            c0 = c0 < 0 ? 0 : c0;
            c1 = c1 > cols ? cols : c1;
            for (int r = r0 < 0 ? 0 : r0; r <= r1 && r < rows; ++r) {
                /* A wide character cut by the fill's edges goes whole. */
                if (c0 > 0 && c0 < c1 && grid[r][c0].cont)
                    grid[r][c0 - 1].ch = L" ";
                if (c1 < cols && c0 < c1 && grid[r][c1].cont) {
                    grid[r][c1].ch = L" ";
                    grid[r][c1].cont = false;
                }
                for (int c = c0; c < c1; ++c) {
                    grid[r][c] = TtyCell();
                    grid[r][c].filled = !background;
                }
            }
        } else if (item.op == PmDisplayItem::LINE) {
            if (item.from.y == item.to.y) {
                int r = TtyRowOfPel(item.from.y);
                LONG x0 = item.from.x < item.to.x ? item.from.x : item.to.x;
                LONG x1 = item.from.x < item.to.x ? item.to.x : item.from.x;
                if (r < 0 || r >= rows)
                    continue;
                for (int c = colOf(x0, false); c < colOf(x1, true) && c < cols; ++c)
                    if (c >= 0)
                        grid[r][c].ruled = true;
            } else if (item.from.x == item.to.x) {
                int c = colOf(item.from.x, false);
                LONG y0 = item.from.y < item.to.y ? item.from.y : item.to.y;
                LONG y1 = item.from.y < item.to.y ? item.to.y : item.from.y;
                for (int r = TtyRowOfPel(y0);
                     c >= 0 && c < cols && r <= TtyRowOfPel(y1) && r < rows; ++r)
                    if (r >= 0)
                        TtyLayText(grid[r], c, L"\x2502", false);
            }
        } else {
            int r = TtyRowOfPel(item.from.y);
            if (r < 0 || r >= rows)
                continue;
            /* A text that runs past the right edge ends in "…" there. */
            const int c = colOf(item.from.x, false);
            std::wstring text = TtyWide(item.text);
            if (c >= 0 && c < cols && TtyWidth(text) > cols - c) {
                while (!text.empty() && TtyWidth(text) > cols - c - 1)
                    text.pop_back();
                text += L"\x2026";
            }
            TtyLayText(grid[r], c, text, bold);
        }
    }
}

/* The text rows a page takes from the bottom: up to its highest text or
   line, at most a screenful of pels above the bottom. */
static int TtyContentRows(const PmWindow* client)
{
    int rows = 0;
    auto take = [&](LONG y) {
        int r = TtyRowOfPel(y);
        if (r + 1 > rows)
            rows = r + 1;
    };
    for (const PmDisplayItem& item : client->display) {
        if (item.op == PmDisplayItem::TEXT) {
            take(item.from.y);
        } else if (item.op == PmDisplayItem::LINE) {
            take(item.from.y);
            take(item.to.y);
        }
    }
    return rows < TTY_PAGE_ROWS_MAX ? rows : TTY_PAGE_ROWS_MAX;
}

TtyPageView TtyViewPage(const PmWindow* client, int top)
{
    TtyPageView view;
    view.top = top;
    const int lines = LINES - top;
    if (lines <= 0)
        return view;
    view.rowAt.assign(lines, -1);
    const int content = TtyContentRows(client);
    PmPage page;
    const int focus = PmQueryFocusRow(client->hwnd, &page);
    if (content <= lines || focus < 0) {
        /* The page stands on the bottom line. */
        for (int l = 0; l < lines; ++l)
            view.rowAt[l] = lines - 1 - l;
        return view;
    }
    /* The rows from the top ruled line up are the heading; the hour rows
       lie below it. */
    const int body = TtyRowOfPel(page.rows.back().yTop);
    const int heading = std::min(content - body, lines - 1);
    const int shown = lines - heading;
    const int focusTop = TtyRowOfPel(int64_t{page.rows[focus].yTop} - 1);
    const int focusBottom = TtyRowOfPel(page.rows[focus].yBottom);
    int first = ttyPageScroll < 0 ? body - 1 : ttyPageScroll;
    if (focusTop > first)
        first = focusTop;
    if (focusBottom < first - shown + 1)
        first = focusBottom + shown - 1;
    first = std::clamp(first, std::min(shown - 1, body - 1), body - 1);
    ttyPageScroll = first;
    for (int l = 0; l < heading; ++l)
        view.rowAt[l] = content - 1 - l;
    for (int l = heading; l < lines; ++l) {
        const int r = first - (l - heading);
        view.rowAt[l] = r >= 0 ? r : -1;
    }
    return view;
}

void TtyDrawPage(const PmWindow* client, int top)
{
    const TtyPageView view = TtyViewPage(client, top);
    if (view.rowAt.empty())
        return;
    int gridRows = 0;
    for (int r : view.rowAt)
        gridRows = std::max(gridRows, r + 1);
    std::vector<std::vector<TtyCell>> grid(gridRows, std::vector<TtyCell>(COLS));
    TtyLayDisplay(client, grid);
    PmPage page;
    const int focus = PmQueryFocusRow(client->hwnd, &page);
    int chosenBottom = -1, chosenTop = -2;
    if (focus >= 0) {
        chosenBottom = TtyRowOfPel(page.rows[focus].yBottom);
        chosenTop = TtyRowOfPel(int64_t{page.rows[focus].yTop} - 1);
    }
    for (size_t l = 0; l < view.rowAt.size(); ++l) {
        const int r = view.rowAt[l];
        if (r < 0)
            continue;
        const int screenRow = top + static_cast<int>(l);
        const bool chosen = r >= chosenBottom && r <= chosenTop;
        for (int c = 0; c < COLS; ++c) {
            const TtyCell& cell = grid[r][c];
            if (cell.cont)
                continue;
            attr_t attr = cell.bold ? A_BOLD : A_NORMAL;
            std::wstring ch = cell.ch;
            /* Where the terminal shows no underline, the line is drawn in
               the cells of its row that no text takes. */
            if (cell.ruled && ttyShowsUnderline)
                attr |= A_UNDERLINE;
            else if (cell.ruled && !cell.text && ch == L" ")
                ch = L"\x2500";
            if (cell.filled != chosen)
                attr |= A_REVERSE;
            TtyPut(screenRow, c, ch, attr, 0, COLS - 1);
        }
    }
}

void TtyDrawFrame(const PmWindow* frame)
{
    if (frame->fcf & FCF_TITLEBAR)
        TtyDrawTitle(frame);
    if (frame->fcf & FCF_MENU)
        TtyDrawMenuBar(frame, (frame->fcf & FCF_TITLEBAR) ? 1 : 0, -1);
    if (const PmWindow* client = PmQueryWindow(frame->client))
        TtyDrawPage(client, TtyClientTop(frame));
}
