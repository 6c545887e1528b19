// SPDX-License-Identifier: GPL-3.0-or-later
// The occurrences of a series inside the dates asked for.
#include "tools/ical/icsseries.h"

#include <algorithm>
#include <string>
#include <vector>

#include "tools/ical/icsown.h"
#include "tools/ical/icsreport.h"
#include "tools/ical/icsrules.h"
#include "tools/notes/notetext.h"

/* A series scanned further than this is reported as cut short: no row
   repeats more often than hourly, and the whole window holds 876,600 hours. */
#define OCCURRENCES_MAX 100000

bool IcsExcluded::Has(struct icaltimetype at, icaltimezone* zone) const
{
    return moments_.count(IcsMoment(at, zone)) > 0 ||
           days_.count(at.year * 10000L + at.month * 100L + at.day) > 0;
}

void IcsExcluded::Add(const IcsZones& zones, icalproperty* prop, struct icaltimetype at)
{
    if (at.is_date) {
        days_.insert(at.year * 10000L + at.month * 100L + at.day);
        return;
    }
    std::string unknown;
    icaltimezone* zone = zones.Of(prop, at, &unknown);
    moments_.insert(IcsMoment(at, zone));
}

/* A time of the series' zone as local wall time. */
static struct icaltimetype LocalOf(const IcsPlacing* e, struct icaltimetype time)
{
    return IcsLocalOf(time, e->zone, e->import->zone);
}

/* The occurrences after the one on the hour at, the scanned-th hour of a
   rule followed by the hour, which no row holds: placed beside the rows
   when they are whole minutes apart, else reported. */
static void PlaceRestOfHour(IcsPlacing* e, const IcsRule& rule, struct icaltimetype at,
                            long scanned)
{
    long rest = rule.perHour - 1;
    if (rule.occurrences > 0) {
        rest = std::min(rest, rule.occurrences - (scanned - 1) * rule.perHour - 1);
    }
    if (rest <= 0) {
        return;
    }
    struct icaltimetype next = at;
    icaltime_adjust(&next, 0, 0, 0, static_cast<int>(rule.step));
    if (rule.step % 60 == 0) {
        for (long k = 0; k < rest; k++) {
            IcsPlaceOccurrence(e, next);
            icaltime_adjust(&next, 0, 0, 0, static_cast<int>(rule.step));
        }
        return;
    }
    const struct icaltimetype local = LocalOf(e, next);
    e->skips.Add(local, IcsHourProblem(local), rest);
    e->import->skipped += rest;
}

/* Places one occurrence at, a time of zone, of seconds' length: as one of
   the event e's own, or moved as the future of futures that holds it. */
static void PlaceAt(IcsPlacing* e, std::vector<IcsFuture>* futures, struct icaltimetype at,
                    icaltimezone* zone, long seconds)
{
    const time_t moment = IcsMoment(at, zone);
    IcsFuture* future = IcsFutureAt(futures, moment);
    if (future != nullptr) {
        IcsPlacing* f = &future->placing;
        icaltimezone* shown = f->zone != nullptr ? f->zone : icaltimezone_get_utc_timezone();
        const struct icaltimetype moved =
            icaltime_from_timet_with_zone(moment + future->shift, 0, shown);
        if (future->cancelled) {
            IcsSkipOccurrence(f, IcsLocalOf(moved, f->zone, f->import->zone),
                              "this occurrence is cancelled");
        } else {
            IcsPlaceOccurrence(f, moved);
        }
        return;
    }
    icaltimezone* const eventZone = e->zone;
    const long eventSeconds = e->seconds;
    e->zone = zone;
    e->seconds = seconds;
    IcsPlaceOccurrence(e, at);
    e->zone = eventZone;
    e->seconds = eventSeconds;
}

/* Places the occurrences of the RDATE values of the series e that begins
   at start: each a time of its own zone, a date at the start's time of
   day, a period of its own length; one at the start itself is that. */
static void PlaceDates(IcsPlacing* e, const IcsZones& zones, struct icaltimetype start,
                       const IcsExcluded& excluded, std::vector<IcsFuture>* futures)
{
    const time_t first = IcsMoment(start, e->zone);
    for (icalproperty* p = icalcomponent_get_first_property(e->event, ICAL_RDATE_PROPERTY);
         p != nullptr; p = icalcomponent_get_next_property(e->event, ICAL_RDATE_PROPERTY)) {
        struct icaldatetimeperiodtype when = icalproperty_get_rdate(p);
        const bool period = icaltime_is_null_time(when.time);
        struct icaltimetype at = period ? when.period.start : when.time;
        icaltimezone* zone = e->zone;
        if (at.is_date) {
            at.is_date = 0;
            at.hour = start.hour;
            at.minute = start.minute;
            at.second = start.second;
        } else {
            std::string unknown;
            zone = zones.Of(p, at, &unknown);
            if (!unknown.empty()) {
                IcsSkipOccurrence(e, at,
                                  "its time zone '" + TerminalSafe(unknown, SHOWN_TEXT_MAX) +
                                      "' is unknown");
                continue;
            }
            if (zone == nullptr) {
                zone = e->zone;
            }
        }
        long seconds = e->seconds;
        if (period && !icaltime_is_null_time(when.period.end)) {
            seconds = static_cast<long>(IcsMoment(when.period.end, zone) - IcsMoment(at, zone));
        } else if (period) {
            seconds = icaldurationtype_as_int(when.period.duration);
        }
        const time_t moment = IcsMoment(at, zone);
        if (moment == first || excluded.Has(at, zone) ||
            !IcsInRange(e->import, IcsLocalOf(at, zone, e->import->zone))) {
            continue;
        }
        PlaceAt(e, futures, at, zone, seconds < 0 ? 0 : seconds);
    }
}

void IcsPlaceSeries(IcsPlacing* e, const IcsZones& zones, struct icaltimetype start,
                    const IcsExcluded& excluded, std::vector<IcsFuture>* futures, long* fileSteps)
{
    const IcsImport* import = e->import;
    std::vector<IcsRule> rules;
    const std::string problem = IcsPrepareRules(e, start, fileSteps, &rules);
    if (!problem.empty()) {
        IcsSkipEvent(e->import, e->line, e->summary, IcsDateText(LocalOf(e, start)).c_str(),
                     problem);
        return;
    }
    for (const IcsRule& rule : rules) {
        IcsIteratorPtr it(icalrecur_iterator_new(rule.rule, start));
        if (it == nullptr) {
            IcsSkipOccurrence(e, LocalOf(e, start), "its repetition rule is not understood");
            continue;
        }
        if (icaltime_compare(rule.from, start) > 0) {
            icalrecur_iterator_set_start(it.get(), rule.from);
        }
        long scanned = 0;
        int ended = 1; /* by the range or the rule's own end */
        for (struct icaltimetype at = icalrecur_iterator_next(it.get()); !icaltime_is_null_time(at);
             at = icalrecur_iterator_next(it.get())) {
            if ((rule.count > 0 && scanned >= rule.count) || ++scanned > OCCURRENCES_MAX) {
                if (scanned > OCCURRENCES_MAX) {
                    IcsSkipOccurrence(
                        e, LocalOf(e, at),
                        "it repeats too often: occurrences from here on are not imported");
                }
                ended = 0;
                break;
            }
            struct icaltimetype local = LocalOf(e, at);
            long order = local.year * 10000L + local.month * 100L + local.day;
            if (order > import->to) {
                ended = 0;
                break;
            }
            if (order >= import->from && !excluded.Has(at, e->zone)) {
                PlaceAt(e, futures, at, e->zone, e->seconds);
            }
            if (order >= import->from) {
                PlaceRestOfHour(e, rule, at, scanned);
            }
        }
        if (rule.cut && ended && scanned < rule.count) {
            IcsSkipOccurrence(e, LocalOf(e, start), ICS_TOO_OFTEN);
        }
    }
    if (rules.empty() && IcsInRange(import, LocalOf(e, start)) && !excluded.Has(start, e->zone)) {
        PlaceAt(e, futures, start, e->zone, e->seconds);
    }
    PlaceDates(e, zones, start, excluded, futures);
}
