// SPDX-License-Identifier: GPL-3.0-or-later
// What the calendar's own files share and nobody outside the calendar uses:
// the leap-year rule, the month lengths with the leap day, and the steps behind the date commands.
#pragma once

/* 1 when the two-digit year yy is a leap year, else 0. */
int IsLeapYear(int yy);

/* The number of days of month (0-11) in the two-digit year yy, February of
   a leap year counted with its 29th. */
int MonthLength(int month, int yy);

/* The day steps; each leaves the date unchanged when the month step it
   needs is refused. */
void PrevDay(void);
void NextDay(void);

/* Sets the date from an MM/DD/YY text, split in place, and returns 1; shows
   "Error in Date format!  MM/DD/YY", changes nothing and returns 0 when the
   text is rejected. */
int SetTypedDate(char* text);
