// SPDX-License-Identifier: GPL-3.0-or-later
// Server events read and written with libical.
#include "tools/caldav/syncevent.h"

#include <libical/ical.h>

#include <cstdio>
#include <cstring>

#include "state/state.h"
#include "tools/notes/dates.h"
#include "tools/ical/ics.h"
#include "tools/notes/notetext.h"
#include "tools/notes/page.h"
#include "tools/caldav/syncstate.h"

#define PRODID "-//Vorlix to Do//vorlix-admin//EN"

/* The one event of a calendar, or null when it holds none or several (a
   recurring event with changed instances). */
static icalcomponent* OnlyEvent(icalcomponent* calendar)
{
    if (calendar == nullptr || icalcomponent_isa(calendar) != ICAL_VCALENDAR_COMPONENT) {
        return nullptr;
    }
    icalcomponent* event = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT);
    if (event != nullptr &&
        icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT) != nullptr) {
        return nullptr;
    }
    return event;
}

static int Recurs(icalcomponent* event)
{
    return icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY) != nullptr ||
           icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY) != nullptr ||
           icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY) != nullptr;
}

/* Checks the event against the page; null, or why it does not fit. */
static const char* CheckEvent(icalcomponent* event, SyncEventInfo* info)
{
    const char* uid = icalcomponent_get_uid(event);
    info->uid = uid != nullptr ? uid : "";
    if (icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY) == nullptr) {
        return "it has no start";
    }
    struct icaltimetype start = icalcomponent_get_dtstart(event);
    if (icaltime_is_null_time(start) || !icaltime_is_valid_time(start)) {
        return "its start is no date and time";
    }
    if (start.is_date) {
        return "it lasts the whole day";
    }
    struct tm local = {};
    if (icaltime_is_utc(start)) {
        time_t when = icaltime_as_timet_with_zone(start, icaltimezone_get_utc_timezone());
        localtime_r(&when, &local);
    } else {
        local.tm_year = start.year - 1900;
        local.tm_mon = start.month - 1;
        local.tm_mday = start.day;
        local.tm_hour = start.hour;
        local.tm_min = start.minute;
        local.tm_sec = start.second;
    }
    char text[64];
    snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
             local.tm_mday, local.tm_hour, local.tm_min);
    info->start = text;
    struct tm date;
    if (!WindowDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, &date)) {
        return "its date lies outside 1995-2094";
    }
    info->date = DateOrder(&date);
    if (Recurs(event)) {
        return "it recurs";
    }
    if (local.tm_min != 0 || local.tm_sec != 0 || local.tm_hour < FIRST_HOUR ||
        local.tm_hour > LAST_HOUR) {
        return "it does not start on the hour from 8:00 to 20:00";
    }
    struct icaldurationtype length = icalcomponent_get_duration(event);
    if (icaldurationtype_as_int(length) > 3600) {
        return "it lasts longer than an hour";
    }
    const char* summary = icalcomponent_get_summary(event);
    info->text = summary != nullptr ? summary : "";
    const char* refusal = SlotNoteRefusal(info->text);
    if (refusal != nullptr) {
        return refusal;
    }
    info->key = SlotKey(info->date, local.tm_hour);
    return nullptr;
}

void ReadSyncEvent(const std::string& data, SyncEventInfo* info)
{
    *info = SyncEventInfo{nullptr, 0, 0, "", "", ""};
    icalcomponent* calendar = icalparser_parse_string(data.c_str());
    icalcomponent* event = OnlyEvent(calendar);
    if (calendar == nullptr || icalcomponent_isa(calendar) != ICAL_VCALENDAR_COMPONENT) {
        info->why = "it is no calendar text";
    } else if (event == nullptr) {
        info->why = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT) != nullptr
                        ? "it recurs"
                        : "it holds no event";
    } else {
        info->why = CheckEvent(event, info);
    }
    icalcomponent_free(calendar);
}

/* The calendar around an event, as text; the event is consumed. */
static std::string CalendarText(icalcomponent* event)
{
    icalcomponent* calendar = icalcomponent_vanew(ICAL_VCALENDAR_COMPONENT,
                                                  icalproperty_new_version("2.0"),
                                                  icalproperty_new_prodid(PRODID), event, nullptr);
    char* text = icalcomponent_as_ical_string_r(calendar);
    std::string result = text != nullptr ? text : "";
    free(text);
    icalcomponent_free(calendar);
    return result;
}

std::string SyncEventText(const struct tm* date, int hour, const std::string& note, int alarm,
                          const std::string& uid)
{
    icalcomponent* event = NoteEvent(UserID, date, hour, note.c_str(), time(nullptr), alarm);
    icalcomponent_set_uid(event, uid.c_str());
    return CalendarText(event);
}

/* Applies change to the event of the calendar text data; the text after. */
template <typename Change>
static std::string ChangedText(const std::string& data, Change change)
{
    icalcomponent* calendar = icalparser_parse_string(data.c_str());
    icalcomponent* event = OnlyEvent(calendar);
    std::string result;
    if (event != nullptr) {
        change(event);
        char* text = icalcomponent_as_ical_string_r(calendar);
        result = text != nullptr ? text : "";
        free(text);
    }
    icalcomponent_free(calendar);
    return result;
}

std::string SyncEventRetitled(const std::string& data, const std::string& note)
{
    return ChangedText(
        data, [&](icalcomponent* event) { icalcomponent_set_summary(event, note.c_str()); });
}

std::string SyncEventCopy(const std::string& data, const std::string& suffix, std::string* uid)
{
    return ChangedText(data, [&](icalcomponent* event) {
        const char* old = icalcomponent_get_uid(event);
        *uid = std::string(old != nullptr ? old : "") + "-" + suffix;
        icalcomponent_set_uid(event, uid->c_str());
    });
}
