// SPDX-License-Identifier: GPL-3.0-or-later
// One event of a calendar imported.
#include "tools/ical/icsimportevent.h"

#include <algorithm>

#include "tools/ical/icsbeside.h"
#include "tools/ical/icsfuture.h"
#include "tools/ical/icsreport.h"
#include "tools/ical/icsseries.h"
#include "tools/notes/notetext.h"
#include "tools/notes/page.h"

// Settles what becomes of one event: replayed from its plan, left to its series, placed on whole
// days, as one occurrence or as a series, counted as outside, or skipped with a reason.
// IcsEventProblem fills the zone, length and start that the later steps of IcsImportEvent build
// on. An override is met twice, as an item of its own and in the overrides of its series, and both
// passes must judge it alike.
std::string IcsEventProblem(const IcsZones& zones, icaltimezone* localZone, IcsPlacing* e,
                            struct icaltimetype* start)
{
    IcsTimes times;
    const char* problem = IcsEventTimes(e->event, zones, localZone, &times);
    *start = times.start;
    // Zone and length are handed on even with a problem, as the caller still needs the zone to
    // date a cancelled event.
    e->zone = times.zone;
    e->seconds = times.seconds;
    if (problem != nullptr) {
        return times.unknownZone.empty()
                   ? problem
                   : "its time zone '" + TerminalSafe(times.unknownZone, SHOWN_TEXT_MAX) +
                         "' is unknown";
    }
    // The summary is tested last, so a problem with the time hides one with the text.
    const char* refusal = SlotNoteRefusal(e->summary);
    return refusal != nullptr ? refusal : "";
}

/* Imports an event that the parsing thread worked out whole, as
   IcsImportEvent would. */
static void ReplayEvent(IcsImport* import, const IcsFileEvent& item)
{
    const IcsPlan& plan = *item.plan;
    if (!plan.problem.empty()) {
        IcsSkipEvent(import, item.line, plan.summary, plan.at.empty() ? nullptr : plan.at.c_str(),
                     plan.problem);
        return;
    }
    if (plan.outside) {
        import->outside++;
        return;
    }
    IcsPlacing e = {import, item.event.get(), item.line, plan.summary};
    IcsPlaceRow(&e, plan.local);
    IcsReportPlaced(&e, plan.dropped);
}

void IcsImportEvent(IcsImport* import, const IcsZones& zones, long* fileSteps,
                    const IcsFileEvent& item, const std::vector<const IcsFileEvent*>& overrides,
                    bool withSeries)
{
    const IcsPlan& plan = *item.plan;
    // What the parsing thread worked out whole is a row's note or no
    // event at all; any other is placed from its component.
    if (plan.planned &&
        (plan.problem.empty() ? plan.outside || plan.fitsRow : plan.problem != ICS_WHOLE_DAY)) {
        // A planned whole-day event does not come here although its plan names a problem: it may
        // still be placed on its days below.
        ReplayEvent(import, item);
        return;
    }
    icalcomponent* event = item.event.get();
    IcsFuture future;
    // Without its series in the group, such an override goes on as an event of its own.
    if (withSeries && IcsFutureOf(import, zones, event, item.line, &future)) {
        return; // its occurrences are placed with those of the series
    }
    const char* summary = icalcomponent_get_summary(event);
    IcsPlacing e = {import, event, item.line, summary != nullptr ? summary : ""};
    e.uid = IcsRecordUid(event, item.line);
    struct icaltimetype start = icaltime_null_time();
    // With a bad date the event's times are not read and start stays null, which the tests below
    // allow for.
    std::string problem = item.badDate.empty() ? IcsEventProblem(zones, import->zone, &e, &start)
                                               : item.badDate;
    const int recurring = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY) != nullptr ||
                          icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY) != nullptr;
    icalproperty* moved = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY);
    const int isOverride = moved != nullptr;
    // A whole-day event that repeats or is an override is not placed; it goes on to the skip
    // report with this reason.
    if (problem == ICS_WHOLE_DAY && !recurring && !isOverride) {
        // A day's event is refused as a row's note would be.
        const char* refusal = icalcomponent_get_status(event) == ICAL_STATUS_CANCELLED
                                  ? "it is cancelled"
                                  : SlotNoteRefusal(e.summary);
        if (refusal != nullptr) {
            // IcsEventProblem returned before it tested the summary, so the refusal is found only
            // here and reported by the skip below.
            problem = refusal;
        } else if (!import->rangeGiven || IcsInRange(import, start)) {
            IcsPlaceWholeDays(&e);
            IcsReportPlaced(&e, IcsDroppedText(event));
            return;
        } else {
            import->outside++;
            return;
        }
    }
    // A cancelled override outside the range is thus counted, not reported; a null start or a bare
    // date has no wall time to compare.
    if (isOverride && !icaltime_is_null_time(start) && !start.is_date &&
        (problem.empty() || problem == "it is cancelled") &&
        !IcsInRange(import, IcsLocalOf(start, e.zone, import->zone))) {
        // An occurrence of a series counts in the dates of the series.
        import->outside++;
        return;
    }
    // Past this block the start is a date and time, and a null zone means a floating one.
    if (!problem.empty()) {
        std::string at = icaltime_is_null_time(start) || start.is_date
                             ? ""
                             : IcsDateText(IcsLocalOf(start, e.zone, import->zone));
        IcsSkipEvent(import, item.line, e.summary, at.empty() ? nullptr : at.c_str(),
                     isOverride && problem == "it is cancelled" ? "this occurrence is cancelled"
                                                                : problem);
        return;
    }
    struct icaltimetype local = IcsLocalOf(start, e.zone, import->zone);
    // An override that carries an RRULE or RDATE of its own is still placed as a single
    // occurrence.
    if (recurring && !isOverride) {
        IcsExcluded excluded;
        for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_EXDATE_PROPERTY);
             p != nullptr; p = icalcomponent_get_next_property(event, ICAL_EXDATE_PROPERTY)) {
            // An event may have several EXDATE properties, each with its own TZID, so the property
            // goes along with its value.
            excluded.Add(zones, p, icalproperty_get_exdate(p));
        }
        std::vector<IcsFuture> futures;
        for (const IcsFileEvent* o : overrides) {
            IcsFuture future;
            // This must give the same answer as the call above for the override itself, or its
            // occurrences would be placed twice or not at all.
            if (IcsFutureOf(import, zones, o->event.get(), o->line, &future)) {
                futures.push_back(future);
                continue;
            }
            icalproperty* p =
                icalcomponent_get_first_property(o->event.get(), ICAL_RECURRENCEID_PROPERTY);
            // The old place is left out even when the override is cancelled or cannot be placed;
            // that is how a cancelled occurrence disappears from the series.
            excluded.Add(zones, p, icalproperty_get_recurrenceid(p));
        }
        // IcsFutureAt takes the last match, so it needs this order; being stable, the sort lets
        // the later in the file win between two of the same moment.
        std::stable_sort(futures.begin(), futures.end(),
                         [](const IcsFuture& a, const IcsFuture& b) { return a.from < b.from; });
        e.series = 1;
        IcsPlaceSeries(&e, zones, start, excluded, &futures, fileSteps);
        // Only after the series is placed, as the reports of each future gather in its placing.
        IcsReportFutures(&futures);
    } else if (isOverride || !import->rangeGiven || IcsInRange(import, local)) {
        // A moved occurrence is placed where it was moved to, like any
        // event, whether the file holds its series or not; the series
        // leaves its old place out.
        if (isOverride) {
            std::string unknown;
            const struct icaltimetype was = icalproperty_get_recurrenceid(moved);
            // The id comes from the time the occurrence had in the series, not from its new start:
            // one moved from Monday 9:00 to Tuesday 14:00 is still identified by Monday 9:00.
            e.recurrenceId = IcsOccurrenceId(was, zones.Of(moved, was, &unknown));
        }
        IcsPlaceOccurrence(&e, start);
    } else {
        import->outside++;
    }
    IcsReportPlaced(&e, IcsDroppedText(event));
}
