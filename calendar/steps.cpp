// SPDX-License-Identifier: GPL-3.0-or-later
// Stepping the current date by day, month and year inside the date window.
// A year step that would leave the window refuses with "Year Not
// Available!", and its refusal travels back through the month and day
// steps built on it, so the notice is shown once and nothing changes.
#include "calendar/calendar.h"
#include "calendar/rules.h"
#include "state/state.h"

static const char YearNotAvailable[] = "Year Not Available!";

/* A year step moves 29 February of a leap year to the 28th first, since
   the year it goes to has no leap day. */
static void LeaveLeapDay(void)
{
    if (ltime->tm_mon == 1 && ltime->tm_mday == 29 && IsLeapYear(ltime->tm_year)) {
        ltime->tm_mday = 28;
    }
}

int CheckNextYear(void)
{
    if (ltime == nullptr) {
        return 0;
    }
    if (Is2000 == 1 && ltime->tm_year >= StartYear - 1) {
        ShowNotice(YearNotAvailable);
        return 0;
    }
    LeaveLeapDay();
    if (ltime->tm_year == 99) {
        ltime->tm_year = 0;
        Is2000 = 1;
    } else {
        ltime->tm_year++;
    }
    return 1;
}

int CheckPrevYear(void)
{
    if (ltime == nullptr) {
        return 0;
    }
    if (Is2000 == 0 && ltime->tm_year <= StartYear) {
        ShowNotice(YearNotAvailable);
        return 0;
    }
    LeaveLeapDay();
    if (ltime->tm_year == 0) {
        ltime->tm_year = 99;
        Is2000 = 0;
    } else {
        ltime->tm_year--;
    }
    return 1;
}

/* The month steps cut the day to DayinMonth alone, so a leap February
   still counts 28 days here. December and January keep the day, as both
   have 31. */
int CheckNextMonth(void)
{
    if (ltime == nullptr) {
        return 0;
    }
    if (ltime->tm_mon == 11) {
        if (!CheckNextYear()) {
            return 0;
        }
        ltime->tm_mon = 0;
        return 1;
    }
    ltime->tm_mon++;
    if (ltime->tm_mday > DayinMonth[ltime->tm_mon]) {
        ltime->tm_mday = DayinMonth[ltime->tm_mon];
    }
    return 1;
}

int CheckPrevMonth(void)
{
    if (ltime == nullptr) {
        return 0;
    }
    if (ltime->tm_mon == 0) {
        if (!CheckPrevYear()) {
            return 0;
        }
        ltime->tm_mon = 11;
        return 1;
    }
    ltime->tm_mon--;
    if (ltime->tm_mday > DayinMonth[ltime->tm_mon]) {
        ltime->tm_mday = DayinMonth[ltime->tm_mon];
    }
    return 1;
}

void PrevDay(void)
{
    if (ltime->tm_mday > 1) {
        ltime->tm_mday--;
        return;
    }
    if (CheckPrevMonth()) {
        ltime->tm_mday = MonthLength(ltime->tm_mon, ltime->tm_year);
    }
}

void NextDay(void)
{
    if (ltime->tm_mday < DayinMonth[ltime->tm_mon]) {
        ltime->tm_mday++;
        return;
    }
    if (ltime->tm_mon == 1 && ltime->tm_mday == 28 && IsLeapYear(ltime->tm_year)) {
        ltime->tm_mday = 29;
        return;
    }
    if (CheckNextMonth()) {
        ltime->tm_mday = 1;
    }
}
