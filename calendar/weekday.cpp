// SPDX-License-Identifier: GPL-3.0-or-later
// The weekday of the current date, counted in days from Sunday 1 January
// 1995, the first day of the date window.
#include "calendar/calendar.h"
#include "calendar/rules.h"
#include "state/state.h"

int WeekdayOf(const struct tm* date)
{
    const int yy = date->tm_year;
    const int month = date->tm_mon;
    // The window rule alone gives the century: 95-99 are 19yy, the rest
    // 20yy. Is2000 is not read, so a date outside the window gets the
    // weekday of the window's year with the same two digits.
    const int year = yy >= StartYear ? 1900 + yy : 2000 + yy;
    // Leap years from 1996 up to and including this year, less this
    // year's own leap day while it is still ahead.
    int leapDays = (year - (1900 + BaseLeap)) / 4;
    if (IsLeapYear(yy) && month <= 1) {
        leapDays--;
    }
    int days = (year - 1995) * 365 + leapDays + date->tm_mday - 1;
    for (int m = 0; m < month; m++) {
        days += DayinMonth[m];
    }
    return days % 7;
}

void FindDayofWeek(void)
{
    if (ltime == nullptr) {
        return;
    }
    ltime->tm_wday = WeekdayOf(ltime);
}
