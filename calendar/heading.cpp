// SPDX-License-Identifier: GPL-3.0-or-later
// The heading text of the day page, for example SUNDAY JANUARY 1, 1995.
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "calendar/calendar.h"
#include "state/state.h"

/* Upper-case names, each ending in the one blank that separates it from
   what follows. */
static const char* const DayNames[7] = {
    "SUNDAY ", "MONDAY ", "TUESDAY ", "WEDNESDAY ", "THURSDAY ", "FRIDAY ", "SATURDAY ",
};
static const char* const MonthNames[12] = {
    "JANUARY ", "FEBRUARY ", "MARCH ",     "APRIL ",   "MAY ",      "JUNE ",
    "JULY ",    "AUGUST ",   "SEPTEMBER ", "OCTOBER ", "NOVEMBER ", "DECEMBER ",
};

/* The longest heading has 28 characters; the buffer leaves room to spare. */
#define HEADING_SIZE 40

char* ConvertDateWords(int month, int day, int year)
{
    char* words = ConvertDate(month, day, year);
    for (size_t i = 1; words != nullptr && words[i] != '\0'; i++) {
        if (isupper(static_cast<unsigned char>(words[i])) &&
            isalpha(static_cast<unsigned char>(words[i - 1]))) {
            words[i] = static_cast<char>(tolower(static_cast<unsigned char>(words[i])));
        }
    }
    return words;
}

/* The heading of a weekday (0-6), month (0-11), day and two-digit year of
   the century 19 or 20. The caller frees it. */
static char* FormatHeading(int weekday, int month, int day, int year, int century)
{
    if (month < 0 || month > 11 || weekday < 0 || weekday > 6) {
        return nullptr;
    }
    char* heading = static_cast<char*>(malloc(HEADING_SIZE));
    if (heading == nullptr) {
        return nullptr;
    }
    snprintf(heading, HEADING_SIZE, "%s%s%d, %d%.2d", DayNames[weekday], MonthNames[month], day,
             century, year);
    return heading;
}

char* ConvertDate(int month, int day, int year)
{
    if (ltime == nullptr) {
        return nullptr;
    }
    return FormatHeading(ltime->tm_wday, month, day, year, Is2000 == 1 ? 20 : 19);
}

char* HeadingOfDate(const struct tm* date)
{
    return FormatHeading(WeekdayOf(date), date->tm_mon, date->tm_mday, date->tm_year,
                         date->tm_year >= StartYear ? 19 : 20);
}
