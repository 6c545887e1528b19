// SPDX-License-Identifier: GPL-3.0-or-later
// The events of the planner's notes.
#include "tools/admin/ics.h"

#include <cstdio>

#include "tools/admin/dates.h"

#define NOTE_UID_DOMAIN "vorlix-admin.invalid"

std::string NoteUid(const char* id, const struct tm* date, int hour)
{
    char start[32];
    snprintf(start, sizeof start, "%04d%02d%02dT%02d0000-", FullYear(date), date->tm_mon + 1, date->tm_mday,
             hour);
    // The ID's bytes as lower-case hexadecimal digits need no escaping.
    std::string uid = start;
    for (const char* c = id; *c != '\0'; c++) {
        char digits[3];
        snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(*c));
        uid += digits;
    }
    return uid + "@" NOTE_UID_DOMAIN;
}

/* The floating date-time of hour:00 on date. */
static struct icaltimetype HourTime(const struct tm* date, int hour)
{
    struct icaltimetype at = icaltime_null_time();
    at.year = FullYear(date);
    at.month = date->tm_mon + 1;
    at.day = date->tm_mday;
    at.hour = hour;
    return at;
}

/* A display alarm minutes before the start, with the note as its text. */
static icalcomponent* NoteAlarm(const char* note, int minutes)
{
    struct icaltriggertype trigger = icaltriggertype_from_int(0);
    trigger.duration = icaldurationtype_from_int(-60 * minutes);
    return icalcomponent_vanew(ICAL_VALARM_COMPONENT, icalproperty_new_action(ICAL_ACTION_DISPLAY),
                               icalproperty_new_trigger(trigger), icalproperty_new_description(note),
                               nullptr);
}

icalcomponent* NoteEvent(const char* id, const struct tm* date, int hour, const char* note, time_t stamp,
                         int alarmMinutes)
{
    icalcomponent* event = icalcomponent_vanew(
        ICAL_VEVENT_COMPONENT, icalproperty_new_uid(NoteUid(id, date, hour).c_str()),
        icalproperty_new_dtstamp(icaltime_from_timet_with_zone(stamp, 0, icaltimezone_get_utc_timezone())),
        icalproperty_new_dtstart(HourTime(date, hour)), icalproperty_new_dtend(HourTime(date, hour + 1)),
        icalproperty_new_summary(note), nullptr);
    if (alarmMinutes >= 0) {
        icalcomponent_add_component(event, NoteAlarm(note, alarmMinutes));
    }
    return event;
}
