// SPDX-License-Identifier: GPL-3.0-or-later
// The date values of an event's content lines checked as text.
#include "tools/ical/icsdates.h"

#include <libical/ical.h>
#include <strings.h>

#include "tools/notes/notetext.h"

static int Digits(const char* text, int count)
{
    // Stops at the first character that is no digit, a terminating null included, so a short text
    // is not read past its end.
    for (int i = 0; i < count; i++) {
        if (text[i] < '0' || text[i] > '9') {
            return 0;
        }
    }
    return 1;
}

// Needs Digits to have passed on the same characters, as it checks nothing itself.
static int Number(const char* text, int count)
{
    int value = 0;
    for (int i = 0; i < count; i++) {
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

/* Why one DATE or DATE-TIME value (a period: its start) is none, or null. */
static const char* BadDateText(const std::string& item)
{
    const char* t = item.c_str();
    const size_t len = item.find('/') == std::string::npos ? item.size() : item.find('/');
    const int dateOnly = len == 8;
    // The length is settled first, so t[8] and the time digits are read only when they exist. An
    // empty item, as after the comma in '20270104,', fails here.
    if (!(dateOnly || len == 15 || (len == 16 && t[15] == 'Z')) || !Digits(t, 8) ||
        (!dateOnly && (t[8] != 'T' || !Digits(t + 9, 6)))) {
        return "is no date or date and time";
    }
    const int year = Number(t, 4), month = Number(t + 4, 2), day = Number(t + 6, 2);
    // The month is tested before icaltime_days_in_month uses it. 20270229 fails, 20280229 passes,
    // and second 60 is let through for a leap second.
    if (month < 1 || month > 12 || day < 1 || day > icaltime_days_in_month(month, year) ||
        (!dateOnly &&
         (Number(t + 9, 2) > 23 || Number(t + 11, 2) > 59 || Number(t + 13, 2) > 60))) {
        return "is not a real day and time";
    }
    return nullptr;
}

std::string IcsBadDate(const std::string& name, const char* value, size_t number)
{
    static const char* const dated[] = {"DTSTART", "DTEND", "RECURRENCE-ID", "EXDATE", "RDATE"};
    int isDated = 0;
    for (const char* d : dated) {
        isDated |= strcasecmp(name.c_str(), d) == 0;
    }
    if (!isDated) {
        return "";
    }
    const std::string values = value;
    size_t at = 0;
    // Runs at least once, so an empty value is checked and refused too; the first bad item ends
    // the search.
    do {
        size_t comma = values.find(',', at);
        std::string item =
            values.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        const char* why = BadDateText(item);
        if (why != nullptr) {
            return "line " + std::to_string(number) + ": its " + name + " '" +
                   TerminalSafe(item, SHOWN_TEXT_MAX) + "' " + why;
        }
        at = comma == std::string::npos ? comma : comma + 1;
    } while (at != std::string::npos);
    return "";
}
