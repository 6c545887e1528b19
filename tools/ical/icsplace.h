// SPDX-License-Identifier: GPL-3.0-or-later
// The occurrences of an event placed into the hour rows they cover, in
// local time, one note a row, through the import's place call.
#pragma once

#include <libical/ical.h>

#include <cstddef>
#include <string>
#include <vector>

#include "tools/ical/icsread.h"
#include "tools/ical/icsreport.h"

/* What one event is while its occurrences are placed; the first four
   are given, the rest is worked out. */
typedef struct IcsPlacing {
    IcsImport* import;
    icalcomponent* event;
    size_t line;
    std::string summary;
    icaltimezone* zone = nullptr;
    long seconds = 0; /* its length */
    int severalRows = 0;
    long placed = 0;                                        /* occurrences now on a page */
    struct icaltimetype firstPlaced = icaltime_null_time(); /* the local start of the first */
    IcsSkips skips = {};
} IcsPlacing;

/* Whether the date of local wall time lies in the dates asked for. */
int IcsInRange(const IcsImport* import, struct icaltimetype local);

/* The hour rows that one occurrence beginning at start (a time of zone)
   covers, in local wall time from its start local on: null, or why it
   cannot begin in a row. Touches nothing but its arguments, so that the
   threads that parse may work it out. */
const char* IcsOccurrenceRows(struct icaltimetype start, icaltimezone* zone, long seconds,
                              icaltimezone* localZone, struct icaltimetype* local,
                              std::vector<struct icaltimetype>* rows);

/* One occurrence at local wall time not imported, for why: gathered by
   reason and counted. */
void IcsSkipOccurrence(IcsPlacing* e, struct icaltimetype at, const std::string& why);

/* Places an occurrence that begins at local wall time into its rows. */
void IcsPlaceRows(IcsPlacing* e, struct icaltimetype local,
                  const std::vector<struct icaltimetype>& rows);

/* Places one occurrence that begins at start (a time of the event's zone)
   into the rows it covers. */
void IcsPlaceOccurrence(IcsPlacing* e, struct icaltimetype start);

/* Reports the occurrences not imported and, once for an event that is on
   a page, at its first occurrence there, what the page does not show of
   it: dropped (from IcsDroppedText), and that it fills several rows. */
void IcsReportPlaced(IcsPlacing* e, std::string dropped);
