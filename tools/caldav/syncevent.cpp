// SPDX-License-Identifier: GPL-3.0-or-later
// Server events read and written with libical.
#include "tools/caldav/syncevent.h"

#include <libical/ical.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "tools/notes/dates.h"
#include "tools/ical/ics.h"
#include "tools/ical/icsevent.h"
#include "tools/ical/icsuserzone.h"
#include "tools/notes/notetext.h"
#include "tools/notes/page.h"
#include "tools/caldav/syncstate.h"

// Turns calendar text into the facts the page needs, and builds or edits the text that goes back.
// For reading, the text is parsed, OnlyEvent picks its single event and CheckEvent fills info step
// by step, so a refused event still carries what was found before the refusal. For writing,
// SyncEventText wraps a new event in a calendar, while SyncEventEdited and SyncEventCopy pass a
// change to ChangedText, which parses, changes and prints. Parsed trees are freed where they were
// made, so text leaves as std::string copies.
#define PRODID "-//Vorlix to Do//vorlix-admin//EN"

/* The one event of a calendar, or null when it holds none or several (a
   recurring event with changed instances). */
static icalcomponent* OnlyEvent(icalcomponent* calendar)
{
    if (calendar == nullptr || icalcomponent_isa(calendar) != ICAL_VCALENDAR_COMPONENT) {
        return nullptr;
    }
    icalcomponent* event = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT);
    // The first call leaves libical's iterator at the event, so the next one asks for a second
    // VEVENT. The event returned still belongs to calendar and must not be used after calendar is
    // freed.
    if (event != nullptr &&
        icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT) != nullptr) {
        return nullptr;
    }
    return event;
}

/* Checks the event against the page, with the zones of its calendar;
   null, or why it does not fit. */
static const char* CheckEvent(icalcomponent* event, const IcsZones& zones, SyncEventInfo* info)
{
    const char* uid = icalcomponent_get_uid(event);
    // A copy, since uid points into the parsed tree, which ReadSyncEvent frees before its caller
    // sees info.
    info->uid = uid != nullptr ? uid : "";
    const char* title = icalcomponent_get_summary(event);
    info->title = title != nullptr ? title : "";
    IcsTimes times;
    const char* problem = IcsEventTimes(event, zones, nullptr, &times);
    // A problem that still left a local start is held back until start and date are filled in, so
    // that the event can be reported under its day. Without a start there is nothing more to
    // learn, and date stays 0.
    if (problem != nullptr && icaltime_is_null_time(times.local)) {
        return problem;
    }
    char text[64];
    snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", times.local.year, times.local.month,
             times.local.day, times.local.hour, times.local.minute);
    info->start = text;
    struct tm date;
    const char* outside = IcsDateProblem(times.local, &date);
    // Here start is already set but date is still 0, so an event refused for its date is reported
    // with its start and counts as one without a date.
    if (outside != nullptr) {
        return outside;
    }
    info->date = DateOrder(&date);
    if (problem != nullptr) {
        return problem;
    }
    if (IcsRecurs(event)) {
        return "it recurs";
    }
    const char* offHour = IcsHourProblem(times.local);
    if (offHour != nullptr) {
        return offHour;
    }
    if (!IcsRowHour(times.local.hour)) {
        return ICS_OUTSIDE_ROWS;
    }
    // A full hour still fits: 3600 seconds pass, 3601 do not.
    if (times.seconds > 3600) {
        return "it lasts longer than an hour";
    }
    const char* summary = icalcomponent_get_summary(event);
    info->text = summary != nullptr ? summary : "";
    const char* refusal = SlotNoteRefusal(info->text);
    if (refusal != nullptr) {
        return refusal;
    }
    // Set last, so key stays 0 for every event that was refused.
    info->key = SlotKey(info->date, times.local.hour);
    return nullptr;
}

void ReadSyncEvent(const std::string& data, SyncEventInfo* info)
{
    *info = SyncEventInfo{nullptr, 0, 0, "", "", "", ""};
    icalcomponent* calendar = icalparser_parse_string(data.c_str());
    icalcomponent* event = OnlyEvent(calendar);
    if (calendar == nullptr || icalcomponent_isa(calendar) != ICAL_VCALENDAR_COMPONENT) {
        info->why = "it is no calendar text";
    } else if (event == nullptr) {
        // OnlyEvent gave null although there is a VEVENT, so there are several, which are taken
        // for a recurring event and its changed instances.
        info->why = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT) != nullptr
                        ? "it recurs"
                        : "it holds no event";
    } else {
        // The zones the event names, wherever they stand in the object.
        IcsZones zones;
        for (icalcomponent* zone =
                 icalcomponent_get_first_component(calendar, ICAL_VTIMEZONE_COMPONENT);
             zone != nullptr;
             zone = icalcomponent_get_next_component(calendar, ICAL_VTIMEZONE_COMPONENT)) {
            // A clone, because the original stays a child of calendar and is freed with it below.
            zones.Add(icalcomponent_new_clone(zone));
        }
        info->why = CheckEvent(event, zones, info);
    }
    icalcomponent_free(calendar);
}

/* The calendar around an event, as text, its times in the user's zone
   where one is known; the event is consumed. */
static std::string CalendarText(icalcomponent* event)
{
    // The event becomes a child of the new calendar, so freeing the calendar frees it too. The
    // closing null ends libical's argument list.
    icalcomponent* calendar = icalcomponent_vanew(ICAL_VCALENDAR_COMPONENT,
                                                  icalproperty_new_version("2.0"),
                                                  icalproperty_new_prodid(PRODID), event, nullptr);
    icaltimezone* zone = IcsUserZone();
    if (zone != nullptr) {
        IcsPutInZone(calendar, event, zone);
    }
    // The _r form returns memory that the caller owns, hence the free once it is copied.
    char* text = icalcomponent_as_ical_string_r(calendar);
    std::string result = text != nullptr ? text : "";
    free(text);
    icalcomponent_free(calendar);
    return result;
}

std::string SyncEventText(const std::string& user, const struct tm* date, int hour,
                          const std::string& note, int alarm, const std::string& uid)
{
    icalcomponent* event = NoteEvent(user.c_str(), date, hour, note.c_str(), time(nullptr), alarm);
    // Set after NoteEvent has built the event, so the caller's uid is the one that is printed.
    icalcomponent_set_uid(event, uid.c_str());
    return CalendarText(event);
}

/* Applies change to the event of the calendar text data; the text after,
   without what libical added about its own parse problems (X-LIC-ERROR),
   which was never the server's. */
template <typename Change>
static std::string ChangedText(const std::string& data, Change change)
{
    icalcomponent* calendar = icalparser_parse_string(data.c_str());
    icalcomponent* event = OnlyEvent(calendar);
    std::string result;
    // Text that does not parse, or holds no event or several, skips change and gives an empty
    // result.
    if (event != nullptr) {
        change(event);
        icalcomponent_strip_errors(calendar);
        char* text = icalcomponent_as_ical_string_r(calendar);
        result = text != nullptr ? text : "";
        free(text);
    }
    icalcomponent_free(calendar);
    return result;
}

/* Marks the event as changed at stamp: DTSTAMP and LAST-MODIFIED, and a
   SEQUENCE one higher, so that other clients take the new version. */
static void Touch(icalcomponent* event, time_t stamp)
{
    const struct icaltimetype now =
        icaltime_from_timet_with_zone(stamp, 0, icaltimezone_get_utc_timezone());
    icalcomponent_set_dtstamp(event, now);
    icalproperty* modified = icalcomponent_get_first_property(event, ICAL_LASTMODIFIED_PROPERTY);
    if (modified == nullptr) {
        icalcomponent_add_property(event, icalproperty_new_lastmodified(now));
    } else {
        icalproperty_set_lastmodified(modified, now);
    }
    const int sequence = icalcomponent_get_first_property(event, ICAL_SEQUENCE_PROPERTY) != nullptr
                             ? icalcomponent_get_sequence(event)
                             : 0;
    // A missing SEQUENCE counts as 0 and becomes 1, and 4 becomes 5. A negative one or INT32_MAX
    // becomes 1, which keeps the addition from overflowing.
    icalcomponent_set_sequence(event, sequence >= 0 && sequence < INT32_MAX ? sequence + 1 : 1);
}

/* Gives the alarms of the event whose text repeated its old summary the
   new one, note. */
static void RetitleAlarms(icalcomponent* event, const std::string& old, const std::string& note)
{
    for (icalcomponent* alarm = icalcomponent_get_first_component(event, ICAL_VALARM_COMPONENT);
         alarm != nullptr; alarm = icalcomponent_get_next_component(event, ICAL_VALARM_COMPONENT)) {
        icalproperty* text = icalcomponent_get_first_property(alarm, ICAL_DESCRIPTION_PROPERTY);
        const char* said = text != nullptr ? icalproperty_get_description(text) : nullptr;
        // An alarm whose text differs from the old summary in any byte keeps its own words.
        if (said != nullptr && old == said) {
            icalproperty_set_description(text, note.c_str());
        }
    }
}

// The lambda reports through edited whether it changed anything, because ChangedText prints the
// calendar even when the lambda returns early. An empty result thus means either nothing to write
// or text without exactly one event.
std::string SyncEventEdited(const std::string& data, const std::string& note, int own, int alarm)
{
    int edited = 0;
    const std::string sent = CalendarNote(note);
    const std::string text = ChangedText(data, [&](icalcomponent* event) {
        const char* summary = icalcomponent_get_summary(event);
        // Copied before the summary is replaced, as RetitleAlarms still compares against the old
        // words afterwards.
        const std::string old = summary != nullptr ? summary : "";
        const int alarmed = icalcomponent_get_first_component(event, ICAL_VALARM_COMPONENT) !=
                            nullptr;
        // An alarm already there is left at its time: with alarm 10 and an event that warns 5
        // minutes before, nothing is added.
        const int alarmWanted = own && alarm != NOTE_NO_ALARM && !alarmed;
        // A missing alarm is reason enough to write, even when the note is unchanged; the event is
        // then touched like any other edit.
        if (SyncNoteDigest(old) == SyncNoteDigest(note) && !alarmWanted) {
            return;
        }
        icalcomponent_set_summary(event, sent.c_str());
        if (own) {
            RetitleAlarms(event, old, sent);
        }
        if (alarmWanted) {
            icalcomponent_add_component(event, NoteAlarm(note.c_str(), alarm));
        }
        Touch(event, time(nullptr));
        edited = 1;
    });
    return edited ? text : "";
}

// With the UID "abc" and the suffix "2" the copy gets "abc-2". When data does not hold exactly one
// event, uid is left as it was and the result is empty.
std::string SyncEventCopy(const std::string& data, const std::string& suffix, std::string* uid)
{
    return ChangedText(data, [&](icalcomponent* event) {
        const char* old = icalcomponent_get_uid(event);
        *uid = std::string(old != nullptr ? old : "") + "-" + suffix;
        icalcomponent_set_uid(event, uid->c_str());
    });
}
