// SPDX-License-Identifier: GPL-3.0-or-later
// The work that libical takes to work out the changes of a VTIMEZONE.
#include "tools/ical/icszonework.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

/* The last year for which libical works out the changes of a zone. */
#define LAST_YEAR 2582

/* The number of values of one of libical's lists of a rule. */
template <size_t size>
static int Count(const short (&values)[size])
{
    int count = 0;
    while (count < static_cast<int>(size) && values[count] != ICAL_RECURRENCE_ARRAY_MAX) {
        count++;
    }
    return count;
}

/* The days of month in a leap year. */
static int MonthDays(int month)
{
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return days[month - 1];
}

/* Whether the days of the month of a rule are up to a week of days that
   the month has, all counted from its start or all from its end. */
static bool WeekOfDays(const struct icalrecurrencetype& rule, int count, int month)
{
    const short* days = rule.by_month_day;
    const auto [low, high] = std::minmax_element(days, days + count);
    for (int i = 0; i < count; i++) {
        if (days[i] == 0 || std::abs(days[i]) > MonthDays(month)) {
            return false;
        }
    }
    return (*low > 0) == (*high > 0) && *high - *low < 7;
}

/* Whether rule changes the clocks once a year at most, at one time of a
   day: on the date of start, or in one month on a day of its own, the
   nth weekday (the last Sunday), or one weekday of up to a week of days
   (the Sunday from the 8th). */
static bool OnceAYear(const struct icalrecurrencetype& rule, struct icaltimetype start)
{
    if (rule.freq != ICAL_YEARLY_RECURRENCE || (rule.rscale != nullptr && *rule.rscale != '\0') ||
        Count(rule.by_year_day) > 0 || Count(rule.by_week_no) > 0 || Count(rule.by_set_pos) > 0 ||
        Count(rule.by_hour) > 1 || Count(rule.by_minute) > 1 || Count(rule.by_second) > 1 ||
        Count(rule.by_month) > 1) {
        return false;
    }
    const int weekdays = Count(rule.by_day);
    const int days = Count(rule.by_month_day);
    if (Count(rule.by_month) == 0) {
        return weekdays == 0 && days == 0;
    }
    const int month = icalrecurrencetype_month_month(rule.by_month[0]);
    if (icalrecurrencetype_month_is_leap(rule.by_month[0]) || month < 1 || month > 12 ||
        weekdays > 1) {
        return false;
    }
    const int nth = weekdays == 1 ? icalrecurrencetype_day_position(rule.by_day[0]) : 0;
    if (days == 0) {
        return weekdays == 0 ? start.day <= MonthDays(month) : nth != 0 && std::abs(nth) <= 5;
    }
    return nth == 0 && (days == 1 || weekdays == 1) && WeekOfDays(rule, days, month);
}

/* The years that libical follows a rule of once a year from start. */
static long RuleYears(const struct icalrecurrencetype& rule, struct icaltimetype start)
{
    int last = LAST_YEAR;
    if (!icaltime_is_null_time(rule.until)) {
        last = std::min(last, rule.until.year);
    }
    const long interval = rule.interval > 0 ? rule.interval : 1;
    return last >= start.year ? (last - start.year) / interval + 1 : 1;
}

const char* IcsZoneWork(icalcomponent* vtimezone, long* work)
{
    *work = 0;
    for (icalcomponent* part = icalcomponent_get_first_component(vtimezone, ICAL_ANY_COMPONENT);
         part != nullptr; part = icalcomponent_get_next_component(vtimezone, ICAL_ANY_COMPONENT)) {
        const icalcomponent_kind kind = icalcomponent_isa(part);
        if (kind != ICAL_XSTANDARD_COMPONENT && kind != ICAL_XDAYLIGHT_COMPONENT) {
            continue;
        }
        icalproperty* dtstart = icalcomponent_get_first_property(part, ICAL_DTSTART_PROPERTY);
        const struct icaltimetype start = dtstart != nullptr ? icalproperty_get_dtstart(dtstart)
                                                             : icaltime_null_time();
        *work += 1 + icalcomponent_count_properties(part, ICAL_RDATE_PROPERTY);
        for (icalproperty* p = icalcomponent_get_first_property(part, ICAL_RRULE_PROPERTY);
             p != nullptr; p = icalcomponent_get_next_property(part, ICAL_RRULE_PROPERTY)) {
            const struct icalrecurrencetype rule = icalproperty_get_rrule(p);
            if (!OnceAYear(rule, start)) {
                return "a rule of its changes repeats other than once a year";
            }
            *work += RuleYears(rule, start);
        }
        if (*work > ICS_ZONE_WORK_MAX) {
            return "its changes would take too long to work out";
        }
    }
    return nullptr;
}
