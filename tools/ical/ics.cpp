// SPDX-License-Identifier: GPL-3.0-or-later
// The events of the planner's notes.
#include "tools/ical/ics.h"

#include "tools/notes/dates.h"

#define NOTE_UID_DOMAIN "vorlix-admin.invalid"

/* Appends value as digits decimal digits. */
static void AppendDigits(std::string* text, int value, int digits)
{
    char d[8];
    for (int i = digits - 1; i >= 0; i--) {
        d[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    text->append(d, digits);
}

std::string NoteUid(const char* id, const struct tm* date, int hour)
{
    // Written digit by digit: an export makes one for every note.
    static const char hex[] = "0123456789abcdef";
    std::string uid;
    uid.reserve(64);
    AppendDigits(&uid, FullYear(date), 4);
    AppendDigits(&uid, date->tm_mon + 1, 2);
    AppendDigits(&uid, date->tm_mday, 2);
    uid += 'T';
    AppendDigits(&uid, hour, 2);
    uid += "0000-";
    // The ID's bytes as lower-case hexadecimal digits need no escaping.
    for (const char* c = id; *c != '\0'; c++) {
        const unsigned char byte = static_cast<unsigned char>(*c);
        uid += hex[byte >> 4];
        uid += hex[byte & 0x0F];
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
                               icalproperty_new_trigger(trigger),
                               icalproperty_new_description(note), nullptr);
}

void RefillNoteEvent(icalcomponent* event, const char* id, const struct tm* date, int hour,
                     const char* note, time_t stamp)
{
    icalproperty_set_uid(icalcomponent_get_first_property(event, ICAL_UID_PROPERTY),
                         NoteUid(id, date, hour).c_str());
    icalproperty_set_dtstamp(
        icalcomponent_get_first_property(event, ICAL_DTSTAMP_PROPERTY),
        icaltime_from_timet_with_zone(stamp, 0, icaltimezone_get_utc_timezone()));
    icalproperty_set_dtstart(icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY),
                             HourTime(date, hour));
    icalproperty_set_dtend(icalcomponent_get_first_property(event, ICAL_DTEND_PROPERTY),
                           HourTime(date, hour + 1));
    icalproperty_set_summary(icalcomponent_get_first_property(event, ICAL_SUMMARY_PROPERTY), note);
    icalcomponent* alarm = icalcomponent_get_first_component(event, ICAL_VALARM_COMPONENT);
    if (alarm != nullptr) {
        icalproperty_set_description(
            icalcomponent_get_first_property(alarm, ICAL_DESCRIPTION_PROPERTY), note);
    }
}

icalcomponent* NoteEvent(const char* id, const struct tm* date, int hour, const char* note,
                         time_t stamp, int alarmMinutes)
{
    const struct icaltimetype none = icaltime_null_time();
    icalcomponent* event =
        icalcomponent_vanew(ICAL_VEVENT_COMPONENT, icalproperty_new_uid(""),
                            icalproperty_new_dtstamp(none), icalproperty_new_dtstart(none),
                            icalproperty_new_dtend(none), icalproperty_new_summary(""), nullptr);
    if (alarmMinutes >= 0) {
        icalcomponent_add_component(event, NoteAlarm(note, alarmMinutes));
    }
    RefillNoteEvent(event, id, date, hour, note, stamp);
    return event;
}
