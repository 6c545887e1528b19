// SPDX-License-Identifier: GPL-3.0-or-later
// The occurrences of a series inside the dates asked for.
#include "tools/ical/icsseries.h"

#include <algorithm>
#include <string>
#include <vector>

#include "tools/ical/icsown.h"
#include "tools/ical/icsreport.h"
#include "tools/ical/icsrules.h"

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
   rule followed by the hour, which no row holds: they are reported. */
static void SkipRestOfHour(IcsPlacing* e, const IcsRule& rule, struct icaltimetype at, long scanned)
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
    const struct icaltimetype local = LocalOf(e, next);
    e->skips.Add(local, IcsHourProblem(local), rest);
    e->import->skipped += rest;
}

void IcsPlaceSeries(IcsPlacing* e, struct icaltimetype start, const IcsExcluded& excluded,
                    long* fileSteps)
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
                IcsPlaceOccurrence(e, at);
            }
            if (order >= import->from) {
                SkipRestOfHour(e, rule, at, scanned);
            }
        }
        if (rule.cut && ended && scanned < rule.count) {
            IcsSkipOccurrence(e, LocalOf(e, start), ICS_TOO_OFTEN);
        }
    }
    for (icalproperty* p = icalcomponent_get_first_property(e->event, ICAL_RDATE_PROPERTY);
         p != nullptr; p = icalcomponent_get_next_property(e->event, ICAL_RDATE_PROPERTY)) {
        struct icaldatetimeperiodtype when = icalproperty_get_rdate(p);
        struct icaltimetype at = icaltime_is_null_time(when.time) ? when.period.start : when.time;
        if (at.is_date) {
            at.is_date = 0;
            at.hour = start.hour;
            at.minute = start.minute;
            at.second = start.second;
        }
        if (IcsInRange(import, LocalOf(e, at)) && !excluded.Has(at, e->zone)) {
            IcsPlaceOccurrence(e, at);
        }
    }
}
