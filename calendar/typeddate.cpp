// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a typed MM/DD/YY date. Every field is read and checked before
// anything is stored, so a rejected text leaves the date as it was.
#include <cstdlib>
#include <cstring>

#include "calendar/calendar.h"
#include "calendar/rules.h"
#include "state/state.h"

/* Reads the next "/"-separated field as a number the way atoi reads
   ordinary text (leading blanks, an optional sign, the leading digits; no
   digits reads as 0). strtol saturates instead of overflowing, so a number
   too large for an int comes back out of every range the fields allow and
   is rejected with them. Returns 0 when there is no field. */
static int NextField(char* text, long* value)
{
    const char* field = strtok(text, "/");
    if (field == nullptr) {
        return 0;
    }
    *value = strtol(field, nullptr, 10);
    return 1;
}

/* Fills month (1-12), day and year (0-99) from text; 0 when rejected. */
static int ParseTypedDate(char* text, long* month, long* day, long* year)
{
    if (!NextField(text, month) || *month < 1 || *month > 12) {
        return 0;
    }
    // February 29 passes here and is held against the year below.
    if (!NextField(nullptr, day) || *day < 1 ||
        (*day > DayinMonth[*month - 1] && !(*month == 2 && *day == 29))) {
        return 0;
    }
    if (!NextField(nullptr, year) || *year < 0 || *year > 99) {
        return 0;
    }
    if (*month == 2 && *day == 29 && !IsLeapYear(static_cast<int>(*year))) {
        return 0;
    }
    return 1;
}

int ReadTypedDate(char* text, struct tm* date)
{
    long month = 0;
    long day = 0;
    long year = 0;
    if (!ParseTypedDate(text, &month, &day, &year)) {
        return 0;
    }
    date->tm_year = static_cast<int>(year);
    date->tm_mday = static_cast<int>(day);
    date->tm_mon = static_cast<int>(month - 1);
    return 1;
}

int SetTypedDate(char* text)
{
    if (!ReadTypedDate(text, ltime)) {
        ShowNotice("Error in Date format!  MM/DD/YY");
        return 0;
    }
    Is2000 = ltime->tm_year < StartYear ? 1 : 0;
    return 1;
}
