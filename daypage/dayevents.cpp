// SPDX-License-Identifier: GPL-3.0-or-later
// The events of the shown date and the texts the page shows of them.
#include "daypage/dayevents.h"

#include <algorithm>
#include <cstdio>

#include "daypage/slots.h"

std::vector<PageEvent> DayEvents;

/* Between two events of one row. */
static const char Between[] = " \xC2\xB7 "; /* " · " */

int SlotOfMinute(int minute)
{
    return SlotOfHour(std::clamp(minute / 60, FIRST_HOUR, LAST_HOUR));
}

/* A minute of the day as "9:30", "14:05". */
static std::string ClockText(int minute)
{
    char text[16];
    snprintf(text, sizeof text, "%d:%02d", minute / 60, minute % 60);
    return text;
}

/* An event as the row it begins in shows it. */
static std::string BeginningText(const PageEvent& event)
{
    if (event.start % 60 == 0 && event.end == event.start + 60 &&
        SlotOfHour(event.start / 60) == SlotOfMinute(event.start)) {
        return event.summary;
    }
    std::string text = ClockText(event.start);
    if (event.end != event.start) {
        text += "\xE2\x80\x93" + ClockText(event.end); /* "–" */
    }
    return text + " " + event.summary;
}

/* Appends part to text, after Between when text holds something. */
static void Join(std::string* text, const std::string& part)
{
    if (!text->empty()) {
        *text += Between;
    }
    *text += part;
}

std::string RowEventsText(int slot)
{
    std::string text;
    for (const PageEvent& event : DayEvents) {
        if (event.flags & PAGE_EVENT_ALL_DAY) {
            continue;
        }
        const int first = SlotOfMinute(event.start);
        // The row of the event's last minute; slots count up from 8 P.M.
        const int last = SlotOfMinute(event.end > event.start ? event.end - 1 : event.start);
        if (first == slot) {
            Join(&text, BeginningText(event));
        } else if (slot < first && slot >= last) {
            Join(&text, "(" + event.summary + " until " + ClockText(event.end) + ")");
        }
    }
    return text;
}

std::string AllDayEventsText(void)
{
    std::string text;
    for (const PageEvent& event : DayEvents) {
        if (event.flags & PAGE_EVENT_ALL_DAY) {
            Join(&text, event.summary);
        }
    }
    return text;
}
