// SPDX-License-Identifier: GPL-3.0-or-later
// Dates of the planner's window 1995-2094 as vorlix-admin reads and writes
// them. A date is held as the planner holds it: tm_mon 0-11, tm_mday and
// the two-digit tm_year; the window rule gives the century.
#pragma once

#include <ctime>
#include <string>
#include <vector>

/* Reads a MM/DD/YY text by the rules of the planner's go-to-date dialog.
   1 and date filled, or 0 when the planner would reject the text. */
int ReadWindowDate(const char* text, struct tm* date);

/* Reads a date as the tool's options take it: YYYY-MM-DD (as the tool
   prints dates), MM/DD/YYYY or MM/DD/YY, each of the window. 1 and date
   filled, or 0. */
int ReadOptionDate(const char* text, struct tm* date);

/* The date count days after date (count may be negative): 1 and next
   filled when it lies in the window, else 0. */
int DateAfter(const struct tm* date, int count, struct tm* next);

/* Today by the clock: 1 and date filled, or 0 outside the window. */
int WindowToday(struct tm* date);

/* The date of a four-digit year, month 1-12 and day: 1 when it lies in
   the window and exists, else 0. */
int WindowDate(int year, int month, int day, struct tm* date);

/* The four-digit year by the window rule: 95-99 are 19yy, the rest 20yy. */
int FullYear(const struct tm* date);

/* YYYYMMDD as a number, which orders dates. */
long DateOrder(const struct tm* date);

/* The date of a DateOrder number of the window. */
struct tm DateOfOrder(long order);

/* A day given as a date or as a number of days from today: what a sync
   keeps of its --from and --to, where "30 days back" moves with the day
   it is read on. */
typedef struct DayRef {
    int fromToday; /* 1: value counts days from today; 0: value is a DateOrder */
    long value;
    bool operator==(const DayRef&) const = default;
} DayRef;

/* The most days from today that a DayRef counts: the window's length. */
#define DAY_REF_MAX_DAYS 36525

/* The DateOrder of day when today is the DateOrder today; a day from
   today beyond the window is its first or last date. */
long DayRefOrder(const DayRef* day, long today);

/* One entry of a user folder: a user file of a date of the window, named
   exactly as the planner names it, the record of events of such a date,
   or anything else. */
typedef struct FolderEntry {
    std::string name;
    int isUserFile;
    int isEventsFile;
    struct tm date; /* only for a user file or a record of events */
} FolderEntry;

/* The entries of the folder of the user id: the user files in date order,
   then the rest in name order. 0, or -1 when the folder cannot be read. */
int ListUserFolder(const char* id, std::vector<FolderEntry>* entries);
