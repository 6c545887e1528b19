// SPDX-License-Identifier: GPL-3.0-or-later
// One reading of an event for import and sync.
#include "tools/ical/icsevent.h"

#include <unicode/ucal.h>
#include <unicode/ustring.h>

#include <cstring>
#include <limits>

#include "tools/ical/icszonework.h"
#include "tools/notes/dates.h"
#include "tools/notes/page.h"

/* The longest zone name looked up through ICU. */
#define ZONE_NAME_MAX 128

#define NO_TZID "it has no TZID"

/* The UTC offset of zone at a moment. */
static int OffsetAt(icaltimezone* zone, time_t moment)
{
    struct icaltimetype utc =
        icaltime_from_timet_with_zone(moment, 0, icaltimezone_get_utc_timezone());
    int daylight = 0;
    return icaltimezone_get_utc_offset_of_utc_time(zone, &utc, &daylight);
}

/* The earliest start of the definitions of vtimezone, as a time in UTC,
   or the earliest moment when it has none. */
static time_t FirstChange(icalcomponent* vtimezone)
{
    time_t first = 0;
    bool any = false;
    for (icalcomponent* part = icalcomponent_get_first_component(vtimezone, ICAL_ANY_COMPONENT);
         part != nullptr; part = icalcomponent_get_next_component(vtimezone, ICAL_ANY_COMPONENT)) {
        icalproperty* dtstart = icalcomponent_get_first_property(part, ICAL_DTSTART_PROPERTY);
        if (dtstart == nullptr) {
            continue;
        }
        struct icaltimetype start = icalproperty_get_dtstart(dtstart);
        start.zone = nullptr;
        const time_t at = icaltime_as_timet_with_zone(start, icaltimezone_get_utc_timezone());
        if (!any || at < first) {
            first = at;
            any = true;
        }
    }
    return any ? first : std::numeric_limits<time_t>::min();
}

bool IcsZones::BeginsAfter(icaltimezone* zone, time_t moment) const
{
    auto found = begins_.find(zone);
    // A day's grace for the offset of the first definition.
    return found != begins_.end() && moment < found->second - 86400;
}

// Frees the zones Add stored, together with the VTIMEZONE each one holds. A pointer that Find or
// Of took from own_ must not be used after this object is gone.
IcsZones::~IcsZones()
{
    for (const auto& zone : own_) {
        icaltimezone_free(zone.second, 1);
    }
}

const char* IcsZones::Add(icalcomponent* vtimezone)
{
    icalproperty* tzid = icalcomponent_get_first_property(vtimezone, ICAL_TZID_PROPERTY);
    if (tzid == nullptr || icalproperty_get_tzid(tzid) == nullptr) {
        icalcomponent_free(vtimezone);
        return NO_TZID;
    }
    long work = 0;
    const char* why = IcsZoneWork(vtimezone, &work);
    if (why == nullptr && work_ + work > ICS_ZONES_WORK_MAX) {
        why = "the calendar's time zones together would take too long to work out";
    }
    if (why != nullptr) {
        icalcomponent_free(vtimezone);
        return why;
    }
    const std::string name = icalproperty_get_tzid(tzid);
    icaltimezone* zone = icaltimezone_new();
    if (icaltimezone_set_component(zone, vtimezone) == 0) {
        icaltimezone_free(zone, 1);
        icalcomponent_free(vtimezone);
        return NO_TZID;
    }
    work_ += work;
    if (through_ > 0) {
        struct icaltimetype last = icaltime_null_time();
        last.year = through_;
        last.month = 12;
        last.day = 31;
        OffsetAt(zone, icaltime_as_timet_with_zone(last, icaltimezone_get_utc_timezone()));
    }
    auto old = own_.find(name);
    if (old != own_.end()) {
        begins_.erase(old->second);
        icaltimezone_free(old->second, 1);
    }
    own_[name] = zone;
    begins_[zone] = FirstChange(icaltimezone_get_component(zone));
    return nullptr;
}

bool IcsZones::Defines(const char* tzid) const
{
    return own_.count(tzid) > 0;
}

/* The IANA zone of a Windows zone name, as ICU maps it for the world
   region, or null. */
static icaltimezone* WindowsZone(const char* name)
{
    UChar windows[ZONE_NAME_MAX], iana[ZONE_NAME_MAX];
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(windows, ZONE_NAME_MAX, &length, name, -1, &status);
    // ICU only warns when a result fills the buffer and leaves no room for its terminator, so the
    // length is checked as well as the status.
    if (U_FAILURE(status) || length >= ZONE_NAME_MAX) {
        return nullptr;
    }
    length = ucal_getTimeZoneIDForWindowsID(windows, length, nullptr, iana, ZONE_NAME_MAX, &status);
    // A name that ICU cannot map is no failure but gives length 0.
    if (U_FAILURE(status) || length <= 0 || length >= ZONE_NAME_MAX) {
        return nullptr;
    }
    char text[4 * ZONE_NAME_MAX];
    int32_t bytes = 0;
    u_strToUTF8(text, sizeof text, &bytes, iana, length, &status);
    if (U_FAILURE(status) || bytes <= 0 || bytes >= static_cast<int32_t>(sizeof text)) {
        return nullptr;
    }
    text[bytes] = '\0';
    return icaltimezone_get_builtin_timezone(text);
}

/* The system's zone of an IANA name, also behind the prefix that some
   calendar programs put before it ("/mozilla.org/20070129_1/Europe/Berlin",
   "/freeassociation.sourceforge.net/Europe/Berlin"), or of a Windows zone
   name; null when the system knows no such zone. */
static icaltimezone* SystemZone(const char* tzid)
{
    icaltimezone* zone = icaltimezone_get_builtin_timezone(tzid);
    for (const char* part = tzid; zone == nullptr && *tzid == '/' && part != nullptr;
         part = strchr(part + 1, '/')) {
        zone = icaltimezone_get_builtin_timezone(part + 1);
    }
    return zone != nullptr ? zone : WindowsZone(tzid);
}

icaltimezone* IcsZones::Find(const char* tzid) const
{
    // The system's zone data is kept up to date; the VTIMEZONE of a file
    // may be made up (a server's fixed offset) or begin late.
    auto known = system_.find(tzid);
    icaltimezone* zone = known != system_.end() ? known->second
                                                : (system_[tzid] = SystemZone(tzid));
    if (zone != nullptr) {
        return zone;
    }
    auto own = own_.find(tzid);
    return own != own_.end() ? own->second : nullptr;
}

// A null result is ambiguous: the time is floating or a date, or its zone is unknown. Only
// *unknown tells them apart, and it is never cleared here, so it must be empty before the call.
icaltimezone* IcsZones::Of(icalproperty* prop, struct icaltimetype time, std::string* unknown) const
{
    if (icaltime_is_utc(time)) {
        return icaltimezone_get_utc_timezone();
    }
    icalparameter* param = icalproperty_get_first_parameter(prop, ICAL_TZID_PARAMETER);
    if (param == nullptr || time.is_date || icalparameter_get_tzid(param) == nullptr) {
        return nullptr;
    }
    const char* tzid = icalparameter_get_tzid(param);
    icaltimezone* zone = Find(tzid);
    if (zone == nullptr) {
        *unknown = tzid;
    }
    return zone;
}

time_t IcsMoment(struct icaltimetype wall, icaltimezone* zone)
{
    icaltimezone* utc = icaltimezone_get_utc_timezone();
    // wall is the function's own copy, so the caller's value keeps its zone and date flag.
    wall.zone = nullptr;
    wall.is_date = 0;
    const time_t asUtc = icaltime_as_timet_with_zone(wall, utc);
    if (zone == nullptr || zone == utc) {
        return asUtc;
    }
    // The offsets a day before and a day after: where they differ, a
    // clock change lies between, and the wall time may be one that the
    // change skips (neither offset gives it back) or repeats (both do).
    // Only when just the later offset gives it back is it after the
    // change; in every other case the offset before holds.
    const int before = OffsetAt(zone, asUtc - 86400);
    const int after = OffsetAt(zone, asUtc + 86400);
    // Berlin, 30 March 2025, +1 before and +2 after: 12:00 fails with +1 (11:00 UTC already has
    // +2) and holds with +2, giving 10:00 UTC. The skipped 02:30 fits neither and becomes 01:30
    // UTC, which is 03:30 on the clock. On 26 October the repeated 02:30 fits the earlier +2 and
    // gives 00:30 UTC, the first of the two.
    if (before != after && OffsetAt(zone, asUtc - before) != before &&
        OffsetAt(zone, asUtc - after) == after) {
        return asUtc - after;
    }
    return asUtc - before;
}

struct icaltimetype IcsLocalOfMoment(time_t moment, icaltimezone* local)
{
    struct icaltimetype wall;
    if (local != nullptr) {
        wall = icaltime_from_timet_with_zone(moment, 0, local);
    } else {
        struct tm fields;
        localtime_r(&moment, &fields);
        wall = icaltime_null_time();
        wall.year = fields.tm_year + 1900;
        wall.month = fields.tm_mon + 1;
        wall.day = fields.tm_mday;
        wall.hour = fields.tm_hour;
        wall.minute = fields.tm_min;
        wall.second = fields.tm_sec;
    }
    wall.zone = nullptr;
    return wall;
}

struct icaltimetype IcsLocalOf(struct icaltimetype time, icaltimezone* zone, icaltimezone* local)
{
    if (zone == nullptr) {
        time.zone = nullptr;
        return time;
    }
    // With Berlin as local, 09:00 in New York on 10 January is 14:00 UTC and so 15:00.
    return IcsLocalOfMoment(IcsMoment(time, zone), local);
}

/* Whether the fields of a date-time name a real day and time: libical
   keeps 30 February as it stands. */
static int IsRealTime(struct icaltimetype t)
{
    // The month is tested first, so the day count is asked only for a real month. Second 60 passes
    // as a leap second.
    return t.month >= 1 && t.month <= 12 && t.day >= 1 &&
           t.day <= icaltime_days_in_month(t.month, t.year) && t.hour >= 0 && t.hour <= 23 &&
           t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 60;
}

const char* IcsEventTimes(icalcomponent* event, const IcsZones& zones, icaltimezone* local,
                          IcsTimes* times)
{
    *times = IcsTimes{icaltime_null_time(), nullptr, icaltime_null_time(), 0, ""};
    icalproperty* dtstart = icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY);
    if (dtstart == nullptr) {
        return "it has no start";
    }
    struct icaltimetype start = icalproperty_get_dtstart(dtstart);
    if (icaltime_is_null_time(start) || !icaltime_is_valid_time(start) || !IsRealTime(start)) {
        return "its start is no date and time";
    }
    times->start = start;
    times->local = start;
    times->local.zone = nullptr;
    if (start.is_date) {
        return ICS_WHOLE_DAY;
    }
    times->zone = zones.Of(dtstart, start, &times->unknownZone);
    if (!times->unknownZone.empty()) {
        return ICS_UNKNOWN_ZONE;
    }
    if (times->zone != nullptr && zones.BeginsAfter(times->zone, IcsMoment(start, times->zone))) {
        return ICS_ZONE_BEGINS_LATER;
    }
    // The recurrence iterator compares an UNTIL in UTC with the start in
    // the start's zone, which a component read on its own does not know.
    times->start.zone = times->zone;
    times->local = IcsLocalOf(start, times->zone, local);
    if (icalcomponent_get_status(event) == ICAL_STATUS_CANCELLED) {
        return "it is cancelled";
    }
    icalproperty* dtend = icalcomponent_get_first_property(event, ICAL_DTEND_PROPERTY);
    icalproperty* duration = icalcomponent_get_first_property(event, ICAL_DURATION_PROPERTY);
    if (dtend != nullptr) {
        struct icaltimetype end = icalproperty_get_dtend(dtend);
        icaltimezone* endZone = zones.Of(dtend, end, &times->unknownZone);
        if (!times->unknownZone.empty()) {
            return ICS_UNKNOWN_ZONE;
        }
        times->seconds =
            static_cast<long>(IcsMoment(end, endZone != nullptr ? endZone : times->zone) -
                              IcsMoment(start, times->zone));
    } else if (duration != nullptr) {
        times->seconds = icaldurationtype_as_int(icalproperty_get_duration(duration));
    }
    if (times->seconds < 0) {
        times->seconds = 0;
    }
    return nullptr;
}

// A RECURRENCE-ID counts too, though such an event is a single occurrence, because it replaces one
// of a series.
int IcsRecurs(icalcomponent* event)
{
    return icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY) != nullptr ||
           icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY) != nullptr ||
           icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY) != nullptr;
}

// Looks at minute and second only; whether the hour has a row is for IcsRowHour. So 20:30 fails
// here, while 21:00 passes here and fails there.
const char* IcsHourProblem(struct icaltimetype local)
{
    return local.minute != 0 || local.second != 0 ? "it does not start on the hour" : nullptr;
}

int IcsRowHour(int hour)
{
    return hour >= PAGE_FIRST_HOUR && hour <= PAGE_LAST_HOUR;
}

// Takes the date in local wall time, so an event near midnight is judged by its local day, not by
// the day in its own zone.
const char* IcsDateProblem(struct icaltimetype local, struct tm* date)
{
    return WindowDate(local.year, local.month, local.day, date) ? nullptr
                                                                : "its date lies outside 1995-2094";
}
