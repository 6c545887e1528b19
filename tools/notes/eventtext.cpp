// SPDX-License-Identifier: GPL-3.0-or-later
// An event of the record of events as a line of the tool.
#include "tools/notes/eventtext.h"

#include <cstdio>

#include "tools/notes/dates.h"
#include "tools/notes/notetext.h"

/* A minute of the day as "9:30", "14:05". */
static std::string ClockText(int minute)
{
    char text[16];
    // The hour is not padded but the minute is: 570 gives "9:30" and 605 gives "10:05".
    snprintf(text, sizeof text, "%d:%02d", minute / 60, minute % 60);
    return text;
}

std::string EventTimesText(const PageEvent& event)
{
    if (event.flags & PAGE_EVENT_ALL_DAY) {
        return "all day";
    }
    std::string text = ClockText(event.start);
    // An event that ends when it starts shows one time, so 630 to 630 is "10:30", not a range.
    if (event.end != event.start) {
        text += "\xE2\x80\x93" + ClockText(event.end); /* "–" */
    }
    return text;
}

void AppendEventLine(std::string* out, const struct tm* date, const PageEvent& event,
                     size_t maxBytes)
{
    char head[96];
    if (event.flags & PAGE_EVENT_ALL_DAY) {
        snprintf(head, sizeof head, "%04d-%02d-%02d all day  ", FullYear(date), date->tm_mon + 1,
                 date->tm_mday);
    } else {
        // Unlike EventTimesText, this pads the hours and keeps both times even when they are
        // equal: 570 to 570 gives "09:30-09:30".
        snprintf(head, sizeof head, "%04d-%02d-%02d %02d:%02d-%02d:%02d  ", FullYear(date),
                 date->tm_mon + 1, date->tm_mday, event.start / 60, event.start % 60,
                 event.end / 60, event.end % 60);
    }
    out->append(head);
    AppendTerminalSafe(out, event.summary, maxBytes);
    out->push_back('\n');
}
