// SPDX-License-Identifier: GPL-3.0-or-later
// The occurrences of a series inside the dates asked for: those of its
// repetition rules and its RDATE dates, less those its EXDATE values and
// the overrides of its occurrences leave out.
#pragma once

#include <libical/ical.h>

#include <ctime>
#include <set>
#include <vector>

#include "tools/ical/icsevent.h"
#include "tools/ical/icsfuture.h"
#include "tools/ical/icsplace.h"

/* The moments of a series' EXDATE values and of the occurrences moved by
   its overrides; for values of a whole day, their dates. */
class IcsExcluded {
public:
    /* The value at of prop, whose TZID names a zone of zones. */
    void Add(const IcsZones& zones, icalproperty* prop, struct icaltimetype at);
    /* Whether the occurrence at, a time of zone, is left out. */
    bool Has(struct icaltimetype at, icaltimezone* zone) const;

private:
    std::set<time_t> moments_;
    std::set<long> days_;
};

/* Places the occurrences of the series e that begins at start (a time of
   its zone), less the excluded ones: the start itself, those of its rules
   and its RDATE values, whose TZIDs name zones of zones; those that
   futures change (in the order of their moments) are theirs; fileSteps
   as for IcsPrepareRules. */
void IcsPlaceSeries(IcsPlacing* e, const IcsZones& zones, struct icaltimetype start,
                    const IcsExcluded& excluded, std::vector<IcsFuture>* futures, long* fileSteps);
