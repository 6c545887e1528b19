// SPDX-License-Identifier: GPL-3.0-or-later
// The repetition rules of a series made ready to follow.
#include "tools/ical/icsrules.h"

#include <algorithm>
#include <ctime>

#include "tools/ical/icsevent.h"

/* The steps of libical's recurrence iterator (hours of an hourly rule,
   days of a daily or longer one) that one series, and all the series of a
   file, may take: an hourly series over 11 years, a daily one over the
   whole window; some seconds at most for a whole file. */
#define SERIES_STEPS_MAX 100000L
#define FILE_STEPS_MAX 4000000L

/* A rule that repeats more often than hourly made the hourly rule of the
   hours its occurrences fill alike: it steps an interval that divides the
   hour from a start on the hour, and picks neither minutes, seconds nor
   positions in a set. Its COUNT becomes that of the hours. Any other
   rule is left as it is. */
static void StepHourly(IcsRule* r, struct icaltimetype start)
{
    struct icalrecurrencetype* rule = &r->rule;
    const long interval = rule->interval > 0 ? rule->interval : 1;
    const long step = interval * (rule->freq == ICAL_MINUTELY_RECURRENCE ? 60 : 1);
    if (3600 % step != 0 || start.minute != 0 || start.second != 0 ||
        rule->by_second[0] != ICAL_RECURRENCE_ARRAY_MAX ||
        rule->by_minute[0] != ICAL_RECURRENCE_ARRAY_MAX ||
        rule->by_set_pos[0] != ICAL_RECURRENCE_ARRAY_MAX) {
        return;
    }
    r->perHour = 3600 / step;
    r->step = step;
    r->occurrences = rule->count;
    rule->freq = ICAL_HOURLY_RECURRENCE;
    rule->interval = 1;
    rule->count = static_cast<int>((rule->count + r->perHour - 1) / r->perHour);
}

/* A rule of every hour that picks its hours made the daily rule of those
   hours, which gives the same occurrences: libical's iterator of hours
   passes over the first hour picked after a start of another hour. */
static void DailyOfHours(struct icalrecurrencetype* rule)
{
    if (rule->freq == ICAL_HOURLY_RECURRENCE && rule->interval <= 1 &&
        rule->by_hour[0] != ICAL_RECURRENCE_ARRAY_MAX &&
        rule->by_set_pos[0] == ICAL_RECURRENCE_ARRAY_MAX) {
        rule->freq = ICAL_DAILY_RECURRENCE;
    }
}

/* The seconds between the steps of libical's iterator for rule. */
static long StepSeconds(const struct icalrecurrencetype& rule)
{
    const long interval = rule.interval > 0 ? rule.interval : 1;
    switch (rule.freq) {
    case ICAL_SECONDLY_RECURRENCE:
        return interval;
    case ICAL_MINUTELY_RECURRENCE:
        return 60 * interval;
    case ICAL_HOURLY_RECURRENCE:
        return 3600 * interval;
    case ICAL_DAILY_RECURRENCE:
        return 86400 * interval;
    default:
        return 86400;
    }
}

std::string IcsPrepareRules(const IcsPlacing* e, struct icaltimetype start, long* fileSteps,
                            std::vector<IcsRule>* rules)
{
    const IcsImport* import = e->import;
    icaltimezone* utc = icaltimezone_get_utc_timezone();
    // The range ends two days after its last day, for the time zones.
    struct icaltimetype end = icaltime_null_time();
    end.year = static_cast<int>(import->to / 10000);
    end.month = static_cast<int>(import->to / 100 % 100);
    end.day = static_cast<int>(import->to % 100);
    icaltime_adjust(&end, 2, 0, 0, 0);
    const time_t endMoment = IcsMoment(end, e->zone);
    struct icaltimetype until = end;
    if (e->zone != nullptr) {
        until = icaltime_from_timet_with_zone(endMoment, 0, utc);
    }
    // A series that began long before the range is taken up where the
    // range begins, a day early for the time zones; a count of
    // occurrences or an interval has to be followed from the start.
    struct icaltimetype first = start;
    first.year = static_cast<int>(import->from / 10000);
    first.month = static_cast<int>(import->from / 100 % 100);
    first.day = static_cast<int>(import->from % 100);
    icaltime_adjust(&first, -1, 0, 0, 0);
    long total = 0;
    for (icalproperty* p = icalcomponent_get_first_property(e->event, ICAL_RRULE_PROPERTY);
         p != nullptr; p = icalcomponent_get_next_property(e->event, ICAL_RRULE_PROPERTY)) {
        IcsRule rule = {icalproperty_get_rrule(p), 0, start, 0, 0, 1, 0, 0};
        if (rule.rule.freq == ICAL_SECONDLY_RECURRENCE ||
            rule.rule.freq == ICAL_MINUTELY_RECURRENCE) {
            StepHourly(&rule, start);
        }
        DailyOfHours(&rule.rule);
        rule.count = rule.rule.count;
        if (rule.count == 0 && rule.rule.interval <= 1 && icaltime_compare(first, start) > 0) {
            rule.from = first;
        }
        time_t last = endMoment;
        if (rule.count > 0) {
            rule.rule.count = 0;
            rule.rule.until = until;
        } else if (icaltime_is_null_time(rule.rule.until) ||
                   IcsMoment(rule.rule.until, icaltime_is_utc(rule.rule.until) ? utc : e->zone) >
                       endMoment) {
            rule.rule.until = until;
        } else {
            last = IcsMoment(rule.rule.until, icaltime_is_utc(rule.rule.until) ? utc : e->zone);
        }
        const long span = static_cast<long>(last - IcsMoment(rule.from, e->zone));
        const long unit = StepSeconds(rule.rule);
        rule.steps = span > 0 ? span / unit + 1 : 1;
        const long allowed =
            std::min(SERIES_STEPS_MAX - total, FILE_STEPS_MAX - *fileSteps - total);
        if (rule.steps > allowed && (rule.count == 0 || allowed <= 0)) {
            return ICS_TOO_OFTEN;
        }
        if (rule.steps > allowed) {
            // Its COUNT may end it early; it is followed as far as the
            // bound reaches.
            rule.steps = allowed;
            rule.cut = 1;
            rule.rule.until = icaltime_from_timet_with_zone(
                IcsMoment(rule.from, e->zone) + (allowed - 1) * unit, 0, utc);
        }
        total += rule.steps;
        rules->push_back(rule);
    }
    *fileSteps += total;
    return "";
}
