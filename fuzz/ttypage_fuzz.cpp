// SPDX-License-Identifier: GPL-3.0-or-later
// Any display list on any terminal: texts of any bytes at any positions,
// with fills and lines, laid into a terminal of 1 x 1 to 400 x 200 cells
// by the terminal backend's own page code, and drawn by curses into an
// output that goes nowhere. The rows above the page are never written.
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/check.h"
#include "pm/tty/ttybackend.h"

namespace {

/* The input, read from the front; past its end every value is 0. */
struct Reader {
    const uint8_t* data;
    size_t size;
    uint32_t Next(int bytes)
    {
        uint32_t v = 0;
        for (int i = 0; i < bytes; i++) {
            v = (v << 8) | (size > 0 ? *data : 0);
            if (size > 0) {
                data++;
                size--;
            }
        }
        return v;
    }
    LONG Pel(bool wide)
    {
        return wide ? static_cast<LONG>(Next(4)) : static_cast<int16_t>(Next(2));
    }
};

bool StartCurses()
{
    setlocale(LC_ALL, "C.UTF-8");
    FILE* out = fopen("/dev/null", "w");
    FILE* in = fopen("/dev/null", "r");
    if (!out || !in || !newterm("xterm-256color", out, in)) {
        return false;
    }
    ttyStarted = true;
    start_color();
    use_default_colors();
    for (short i = 1; i < 20; i++) {
        init_pair(i, static_cast<short>(i % 8), -1);
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = StartCurses();
    FUZZ_CHECK(started);
    Reader in{data, size};
    const int cols = 1 + static_cast<int>(in.Next(2) % 400);
    const int lines = 1 + static_cast<int>(in.Next(1) % 200);
    const int top = static_cast<int>(in.Next(1) % 3);
    resize_term(lines, cols);
    erase();

    PmWindow client;
    client.kind = PMWK_CLIENT;
    client.rect = {0, 0, static_cast<LONG>(cols * TTY_CELL_CX),
                   static_cast<LONG>((lines - top) * TTY_CELL_CY)};
    while (in.size > 0) {
        PmDisplayItem item{};
        const uint32_t op = in.Next(1);
        const bool wide = (op & 0x80) != 0;
        item.color = static_cast<LONG>(in.Next(1) % 20) - 2;
        if (op % 8 == 0) {
            item.op = PmDisplayItem::FILL;
            item.rect = {in.Pel(wide), in.Pel(wide), in.Pel(wide), in.Pel(wide)};
        } else if (op % 8 == 1) {
            item.op = PmDisplayItem::LINE;
            item.from = {in.Pel(wide), in.Pel(wide)};
            item.to = (op & 0x40) ? POINTL{item.from.x, in.Pel(wide)}
                                  : POINTL{in.Pel(wide), item.from.y};
        } else {
            item.op = PmDisplayItem::TEXT;
            item.from = {in.Pel(wide), in.Pel(wide)};
            const size_t len = in.Next(1);
            for (size_t i = 0; i < len && in.size > 0; i++) {
                item.text.push_back(static_cast<char>(in.Next(1)));
            }
        }
        client.display.push_back(item);
    }

    // The rows above the page hold a mark that the page must leave alone.
    for (int r = 0; r < top && r < lines; r++) {
        mvhline(r, 0, '#', cols);
    }
    TtyDrawPage(&client, top);
    for (int r = 0; r < top && r < lines; r++) {
        for (int c = 0; c < cols; c++) {
            FUZZ_CHECK((mvinch(r, c) & A_CHARTEXT) == '#');
        }
    }
    wnoutrefresh(stdscr);
    doupdate();
    return 0;
}
