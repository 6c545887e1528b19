// SPDX-License-Identifier: GPL-3.0-or-later
// The overrides of a series that change an occurrence and all that follow
// it (RANGE=THISANDFUTURE): from the occurrence it names on, each takes
// the override's summary and length, moved as far as the override moves
// the one it names.
#pragma once

#include <libical/ical.h>

#include <ctime>
#include <vector>

#include "tools/ical/icsevent.h"
#include "tools/ical/icsplace.h"

typedef struct IcsFuture {
    time_t from; /* the moment of the occurrence it names */
    long shift;  /* the seconds from there to its own start */
    int cancelled;
    IcsPlacing placing; /* its summary, zone, length and reports */
} IcsFuture;

/* Whether the RECURRENCE-ID of override has RANGE=THISANDFUTURE. */
bool IcsChangesFuture(icalcomponent* override);

/* The future that override of line makes, with the zones of zones: false
   when it makes none, as it cannot be placed (its times are not read, or
   its text does not fit a row); then it is imported as an event of its
   own, and reported so. */
bool IcsFutureOf(IcsImport* import, const IcsZones& zones, icalcomponent* override, size_t line,
                 IcsFuture* future);

/* The future among futures, in the order of their moments, that holds an
   occurrence at moment, or null. */
IcsFuture* IcsFutureAt(std::vector<IcsFuture>* futures, time_t moment);

/* Reports the occurrences of each future, as IcsReportPlaced does. */
void IcsReportFutures(std::vector<IcsFuture>* futures);
