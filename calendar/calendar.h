// SPDX-License-Identifier: GPL-3.0-or-later
// The calendar: the one day that the planner shows (the current date record
// reached through ltime), its steps by day, month and year inside the date
// window 1995-2094, typed MM/DD/YY dates, the weekday and the heading text.
//
// tm_year holds a two-digit year; Is2000 says whether it is 19yy (0) or
// 20yy (1).
#pragma once

#include <ctime>

extern int Is2000;
extern const int StartYear; /* 95: 1995 is the first year of the window */
extern const int BaseLeap;  /* 92: the reference leap year */
extern const int DayinMonth[12];

/* Sets the date from a typed text (split in place; command ignored), or,
   with a null text, carries out one of the date commands IDM_PREVDAY ..
   IDM_PREVYEAR. 0 when a typed text was rejected (with its notice), else
   1: a refused step has told the user itself. */
int ChangeDate(char* text, int command);

/* Reads a typed MM/DD/YY text (split in place) into the tm_mon, tm_mday
   and two-digit tm_year of date, by the rules of ChangeDate: 1, or 0 when
   the text is rejected, with date as it was and nothing shown. */
int ReadTypedDate(char* text, struct tm* date);

/* Year and month steps: 1 when made, 0 when refused with "Year Not
   Available!". */
int CheckPrevYear(void);
int CheckNextYear(void);
int CheckPrevMonth(void);
int CheckNextMonth(void);

/* Sets tm_wday from tm_year, tm_mon and tm_mday. */
void FindDayofWeek(void);

/* The weekday (0-6, Sunday 0) of date, by the window rule's century. */
int WeekdayOf(const struct tm* date);

/* The heading text for month (0-11), day and two-digit year, with the
   weekday of the record and the century of Is2000. The caller frees it. */
char* ConvertDate(int month, int day, int year);

/* The heading of date (a two-digit tm_year, its century by the window
   rule), whatever the current date record holds. The caller frees it. */
char* HeadingOfDate(const struct tm* date);

/* The same date in words as a sentence writes them, for example Thursday
   December 24, 2026. The caller frees it. */
char* ConvertDateWords(int month, int day, int year);

/* Today: converts lt again and points ltime at the result. */
void SetToday(void);

/* 1 when the current date lies in the window 1995-2094, else 0. Only a
   clock outside the window can give such a date; its two-digit year
   would name the file of a date inside the window. */
int InDateWindow(void);
