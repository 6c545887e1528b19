// SPDX-License-Identifier: GPL-3.0-or-later
// The occurrences of an event placed, in local time: one that fills an
// hour row as its note, through the import's place call, any other beside
// the rows (icsbeside.h).
#pragma once

#include <libical/ical.h>

#include <cstddef>
#include <string>

#include "tools/ical/icsread.h"
#include "tools/ical/icsreport.h"

/* What one event is while its occurrences are placed; the first four
   are given, the rest is worked out: for the record of events, the UID,
   whether its occurrences are those of a series, or else the occurrence
   it moves. */
typedef struct IcsPlacing {
    IcsImport* import;
    icalcomponent* event;
    size_t line;
    std::string summary;
    icaltimezone* zone = nullptr;
    long seconds = 0;                                       /* its length */
    long placed = 0;                                        /* occurrences now on a page */
    struct icaltimetype firstPlaced = icaltime_null_time(); /* the local start of the first */
    IcsSkips skips = {};
    std::string uid = {};
    int series = 0;
    std::string recurrenceId = {};
} IcsPlacing;

/* Whether the date of local wall time lies in the dates asked for. */
int IcsInRange(const IcsImport* import, struct icaltimetype local);

/* One occurrence at local wall time not imported, for why: gathered by
   reason and counted. */
void IcsSkipOccurrence(IcsPlacing* e, struct icaltimetype at, const std::string& why);

/* Places an occurrence that fills the hour row of local wall time as its
   note (IcsFitsRow). */
void IcsPlaceRow(IcsPlacing* e, struct icaltimetype local);

/* Places one occurrence that begins at start (a time of the event's zone)
   into its row, or into the record of events when no row holds it. */
void IcsPlaceOccurrence(IcsPlacing* e, struct icaltimetype start);

/* Reports the occurrences not imported and, once for an event that is on
   a page, at its first occurrence there, what the page does not show of
   it: dropped (from IcsDroppedText). */
void IcsReportPlaced(IcsPlacing* e, std::string dropped);
