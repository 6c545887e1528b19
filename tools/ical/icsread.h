// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a calendar for import: libical parses the file one component at
// a time, and each event, with its recurrences expanded, becomes a note of
// the hour row it fills, in local time, or else an event in the record of
// events of each date it takes. What cannot become a note is
// reported; nothing is dropped without a word.
#pragma once

#include <libical/ical.h>

#include <sys/types.h>

#include <ctime>
#include <string>

#include "storage/pages/pageevents.h"

typedef struct IcsImport {
    const char* name;   /* the file's name in messages */
    long from, to;      /* DateOrder of the first and last day of occurrences */
    int rangeGiven;     /* 1 when from and to also limit single events */
    icaltimezone* zone; /* the local time zone; null for the machine's own */
    /* The note text for the row of hour (8-20) on date (as the planner
       holds dates): null when it is there afterwards, or why not. */
    const char* (*place)(void* data, const struct tm* date, int hour, const std::string& text);
    /* The same for an event that no row holds, into the record of events
       of date. */
    const char* (*placeEvent)(void* data, const struct tm* date, const PageEvent& event);
    /* One line of report, without "vorlix-admin: " and the line end. */
    void (*report)(void* data, const std::string& line);
    /* Up to size bytes of the file: the number read, 0 at its end, -1 when
       it cannot be read (errno tells why). */
    ssize_t (*read)(void* source, void* data, size_t size);
    void* data;
    void* source;
    long skipped; /* events and occurrences reported as not imported */
    long notices; /* events imported with a change, reported */
    long outside; /* single events outside from-to, when rangeGiven */
} IcsImport;

/* Reads the whole file. 0 when it was read to its end, or -1 after a
   report of why the file is no calendar, is cut short or cannot be read:
   then nothing of it should be kept. */
int ReadCalendar(IcsImport* import);
