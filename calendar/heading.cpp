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

char* ConvertDate(int month, int day, int year)
{
    if (ltime == nullptr || month < 0 || month > 11 || ltime->tm_wday < 0 || ltime->tm_wday > 6) {
        return nullptr;
    }
    char* heading = static_cast<char*>(malloc(HEADING_SIZE));
    if (heading == nullptr) {
        return nullptr;
    }
    const char* format = Is2000 == 1 ? "%s%s%d, 20%.2d" : "%s%s%d, 19%.2d";
    snprintf(heading, HEADING_SIZE, format, DayNames[ltime->tm_wday], MonthNames[month], day, year);
    return heading;
}
