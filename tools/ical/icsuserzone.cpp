// SPDX-License-Identifier: GPL-3.0-or-later
// The user's time zone, which the planner's own events carry.
#include "tools/ical/icsuserzone.h"

#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

/* The zone name of a path into the zone data, or the path as it is. */
static std::string NameOfPath(const std::string& path)
{
    static const std::string folder = "zoneinfo/";
    const size_t at = path.rfind(folder);
    return at != std::string::npos ? path.substr(at + folder.size()) : path;
}

icaltimezone* IcsUserZone(void)
{
    std::string name;
    const char* tz = getenv("TZ");
    if (tz != nullptr) {
        name = NameOfPath(tz[0] == ':' ? tz + 1 : tz);
    } else {
        char link[PATH_MAX];
        const ssize_t length = readlink("/etc/localtime", link, sizeof link - 1);
        if (length > 0) {
            name = NameOfPath(std::string(link, static_cast<size_t>(length)));
        }
    }
    return name.empty() || name[0] == '/' ? nullptr
                                          : icaltimezone_get_builtin_timezone(name.c_str());
}

/* The time of prop's value in zone, named tzid (null for UTC). */
static void PutTimeInZone(icalproperty* prop, icaltimezone* zone, const char* tzid)
{
    if (prop == nullptr) {
        return;
    }
    struct icaltimetype at = icalproperty_get_dtstart(prop);
    if (icalproperty_isa(prop) == ICAL_DTEND_PROPERTY) {
        at = icalproperty_get_dtend(prop);
    }
    at.zone = zone;
    icalproperty_set_value(prop, icalvalue_new_datetime(at));
    if (tzid != nullptr) {
        icalproperty_set_parameter(prop, icalparameter_new_tzid(tzid));
    }
}

/* The first change at or after 1970 of the definition part of a zone
   that repeats by rule without end, as its new DTSTART. */
static bool StartIn1970(icalcomponent* part, const struct icalrecurrencetype& rule)
{
    icalproperty* dtstart = icalcomponent_get_first_property(part, ICAL_DTSTART_PROPERTY);
    struct icaltimetype from = icalproperty_get_dtstart(dtstart);
    from.year = 1970;
    from.month = 1;
    from.day = 1;
    icalrecur_iterator* it = icalrecur_iterator_new(rule, from);
    if (it == nullptr) {
        return false;
    }
    const struct icaltimetype first = icalrecur_iterator_next(it);
    icalrecur_iterator_free(it);
    if (icaltime_is_null_time(first)) {
        return false;
    }
    icalproperty_set_dtstart(dtstart, first);
    return true;
}

/* The VTIMEZONE of zone under name as calendar programs write one, which
   every reader takes: the rules the zone keeps now, without end, each from
   its first change in 1970, or, for a zone without changes, its offset
   since 1970. The caller frees it. */
static icalcomponent* CurrentRules(icaltimezone* zone, const char* name)
{
    icalcomponent* vtimezone = icalcomponent_new_clone(icaltimezone_get_component(zone));
    struct icaltimetype now =
        icaltime_from_timet_with_zone(time(nullptr), 0, icaltimezone_get_utc_timezone());
    icaltimezone_truncate_vtimezone(vtimezone, now, icaltime_null_time(), 0);
    std::vector<icalcomponent*> old;
    icalcomponent* last = nullptr;
    bool ruled = false;
    for (icalcomponent* part = icalcomponent_get_first_component(vtimezone, ICAL_ANY_COMPONENT);
         part != nullptr; part = icalcomponent_get_next_component(vtimezone, ICAL_ANY_COMPONENT)) {
        icalproperty* rrule = icalcomponent_get_first_property(part, ICAL_RRULE_PROPERTY);
        const bool endless = rrule != nullptr &&
                             icaltime_is_null_time(icalproperty_get_rrule(rrule).until) &&
                             icalproperty_get_rrule(rrule).count == 0;
        if (endless && StartIn1970(part, icalproperty_get_rrule(rrule))) {
            ruled = true;
        } else {
            old.push_back(part);
            last = part;
        }
    }
    for (icalcomponent* part : old) {
        if (ruled || part != last) {
            icalcomponent_remove_component(vtimezone, part);
            icalcomponent_free(part);
        }
    }
    if (!ruled && last != nullptr) {
        icalcomponent_remove_property(last,
                                      icalcomponent_get_first_property(last, ICAL_RRULE_PROPERTY));
        icalproperty* dtstart = icalcomponent_get_first_property(last, ICAL_DTSTART_PROPERTY);
        struct icaltimetype since = icaltime_null_time();
        since.year = 1970;
        since.month = 1;
        since.day = 1;
        icalproperty_set_dtstart(dtstart, since);
    }
    icalproperty_set_tzid(icalcomponent_get_first_property(vtimezone, ICAL_TZID_PROPERTY), name);
    return vtimezone;
}

void IcsPutInZone(icalcomponent* calendar, icalcomponent* event, icaltimezone* zone)
{
    const bool utc = zone == icaltimezone_get_utc_timezone();
    // The IANA name, which libical's TZID has behind its own prefix.
    icalcomponent* own = utc ? nullptr : icaltimezone_get_component(zone);
    const char* name = nullptr;
    for (icalproperty* p = own != nullptr ? icalcomponent_get_first_property(own, ICAL_X_PROPERTY)
                                          : nullptr;
         p != nullptr && name == nullptr;
         p = icalcomponent_get_next_property(own, ICAL_X_PROPERTY)) {
        if (strcmp(icalproperty_get_x_name(p), "X-LIC-LOCATION") == 0) {
            name = icalproperty_get_x(p);
        }
    }
    if (!utc && (name == nullptr || *name == '\0')) {
        return;
    }
    PutTimeInZone(icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY), zone, name);
    PutTimeInZone(icalcomponent_get_first_property(event, ICAL_DTEND_PROPERTY), zone, name);
    if (utc) {
        return;
    }
    icalcomponent_add_component(calendar, CurrentRules(zone, name));
}
