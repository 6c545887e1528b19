// SPDX-License-Identifier: GPL-3.0-or-later
// The calendar's program-wide variables, the date commands and Today.
#include "calendar/calendar.h"

#include <ctime>

#include "calendar/rules.h"
#include "state/ids.h"
#include "state/state.h"

/* The century of tm_year: 0 for 19yy, 1 for 20yy. */
int Is2000 = 0;
/* 1995 opens the date window; with Is2000 set, StartYear - 1 (2094) ends it. */
const int StartYear = 95;
/* 1992 is the leap year that the leap test and the day count start from. */
const int BaseLeap = 92;
/* February has 28 days here; its leap day is added only where needed. */
const int DayinMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

/* The current date record that ltime points at. The program keeps its own
   copy of the clock's broken-down time so that no later time conversion of
   the C library can overwrite the date on display. */
static struct tm TodayRecord;

int IsLeapYear(int yy)
{
    return (yy - BaseLeap) % 4 == 0;
}

int MonthLength(int month, int yy)
{
    if (month == 1 && IsLeapYear(yy)) {
        return 29;
    }
    return DayinMonth[month];
}

void SetToday(void)
{
    // lt is the moment of start-up or of the last Today command. A clock
    // that the C library cannot convert leaves the date as it was.
    struct tm now;
    ltime = &TodayRecord;
    if (localtime_r(&lt, &now) == nullptr) {
        return;
    }
    TodayRecord = now;
    // The C library counts years since 1900; the planner keeps two digits
    // and the century flag.
    if (ltime->tm_year >= 100) {
        ltime->tm_year %= 100;
        Is2000 = 1;
    } else {
        Is2000 = 0;
    }
}

int InDateWindow(void)
{
    if (ltime == nullptr || ltime->tm_year < 0 || ltime->tm_year > 99) {
        return 0;
    }
    return Is2000 ? ltime->tm_year < StartYear : ltime->tm_year >= StartYear;
}

int ChangeDate(char* text, int command)
{
    if (ltime == nullptr) {
        return 0;
    }
    if (text != nullptr) {
        return SetTypedDate(text);
    }
    // The results of the month and year steps are not needed here: a
    // refused step has already told the user.
    switch (command) {
    case IDM_PREVDAY:
        PrevDay();
        break;
    case IDM_TODAY:
        SetToday();
        break;
    case IDM_NEXTDAY:
        NextDay();
        break;
    case IDM_NEXTMONTH:
        CheckNextMonth();
        break;
    case IDM_PREVMONTH:
        CheckPrevMonth();
        break;
    case IDM_NEXTYEAR:
        CheckNextYear();
        break;
    case IDM_PREVYEAR:
        CheckPrevYear();
        break;
    default:
        break;
    }
    return 1;
}
