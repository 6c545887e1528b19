// SPDX-License-Identifier: GPL-3.0-or-later
// The overrides of a series that change an occurrence and all that follow.
#include "tools/ical/icsfuture.h"

#include <string>

#include "tools/ical/icsimportevent.h"

// Turns an override with RANGE=THISANDFUTURE into an IcsFuture and looks up the one that holds a
// given moment of the series. IcsFutureOf relies on IcsChangesFuture for a RECURRENCE-ID that is
// there. The list must be sorted by from before IcsFutureAt is asked.
bool IcsChangesFuture(icalcomponent* override)
{
    icalproperty* rid = icalcomponent_get_first_property(override, ICAL_RECURRENCEID_PROPERTY);
    icalparameter* range =
        rid != nullptr ? icalproperty_get_first_parameter(rid, ICAL_RANGE_PARAMETER) : nullptr;
    return range != nullptr && icalparameter_get_range(range) == ICAL_RANGE_THISANDFUTURE;
}

bool IcsFutureOf(IcsImport* import, const IcsZones& zones, icalcomponent* override, size_t line,
                 IcsFuture* future)
{
    if (!IcsChangesFuture(override)) {
        return false;
    }
    const char* summary = icalcomponent_get_summary(override);
    future->placing = IcsPlacing{import, override, line, summary != nullptr ? summary : ""};
    struct icaltimetype start = icaltime_null_time();
    const std::string problem = IcsEventProblem(zones, import->zone, &future->placing, &start);
    // A cancelled override still makes a future, since it calls off the occurrences from there on;
    // with any other problem it makes none.
    if (!problem.empty() && problem != "it is cancelled") {
        return false;
    }
    icalproperty* rid = icalcomponent_get_first_property(override, ICAL_RECURRENCEID_PROPERTY);
    const struct icaltimetype named = icalproperty_get_recurrenceid(rid);
    std::string unknown;
    icaltimezone* zone = zones.Of(rid, named, &unknown);
    if (!unknown.empty()) {
        return false;
    }
    future->from = IcsMoment(named, zone);
    // Both are absolute moments, so differing zones do no harm: 10:00 moved to 11:30 the same day
    // gives 5400, a move to an earlier time a negative shift.
    future->shift = static_cast<long>(IcsMoment(start, future->placing.zone) - future->from);
    future->cancelled = !problem.empty();
    return true;
}

IcsFuture* IcsFutureAt(std::vector<IcsFuture>* futures, time_t moment)
{
    IcsFuture* found = nullptr;
    for (IcsFuture& future : *futures) {
        if (future.from <= moment) {
            // The search goes on, so the latest start wins: with futures from 100 and 200, moment
            // 250 gives the second, 50 null.
            found = &future;
        }
    }
    return found;
}

void IcsReportFutures(std::vector<IcsFuture>* futures)
{
    for (IcsFuture& future : *futures) {
        IcsReportPlaced(&future.placing, IcsDroppedText(future.placing.event));
    }
}
