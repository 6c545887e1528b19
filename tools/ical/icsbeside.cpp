// SPDX-License-Identifier: GPL-3.0-or-later
// The occurrences that no hour row holds, placed into the records of
// events of their dates.
#include "tools/ical/icsbeside.h"

#include <cstdio>
#include <ctime>

#include "storage/pages/pageevents.h"
#include "storage/pages/utf8.h"
#include "tools/ical/icsevent.h"

/* The most dates one occurrence is placed on. */
#define EVENT_MAX_DAYS 366

int IcsFitsRow(struct icaltimetype local, long seconds)
{
    // IcsEventTimes turns a missing or negative length into 0, so 0 fits as well as 3600; 09:00
    // with 5400 seconds does not, nor does 09:30 with 3600.
    return IcsHourProblem(local) == nullptr && IcsRowHour(local.hour) &&
           (seconds == 3600 || seconds == 0);
}

struct icaltimetype IcsLocalEnd(struct icaltimetype start, icaltimezone* zone, long seconds,
                                icaltimezone* localZone)
{
    // In a zone the length is added to the moment, so a clock change in between shifts the wall
    // time of the end.
    if (zone != nullptr) {
        return IcsLocalOfMoment(IcsMoment(start, zone) + seconds, localZone);
    }
    struct icaltimetype end = start;
    end.zone = nullptr;
    // A floating time has no zone rules: the seconds go onto the wall fields, so 23:30 plus 3600
    // ends at 00:30 the next day.
    icaltime_adjust(&end, 0, 0, 0, static_cast<int>(seconds));
    return end;
}

std::string IcsOccurrenceId(struct icaltimetype at, icaltimezone* zone)
{
    char text[32];
    if (at.is_date) {
        snprintf(text, sizeof text, "%04d%02d%02d", at.year, at.month, at.day);
    } else if (zone == nullptr) {
        snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d", at.year, at.month, at.day, at.hour,
                 at.minute, at.second);
    } else {
        // The moment makes the name independent of the zone the time was written in: 09:30 at
        // UTC+1 becomes T083000Z.
        const time_t moment = IcsMoment(at, zone);
        struct tm utc;
        gmtime_r(&moment, &utc);
        strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    }
    return text;
}

std::string IcsRecordUid(icalcomponent* event, size_t line)
{
    const char* uid = icalcomponent_get_uid(event);
    std::string text =
        uid != nullptr && *uid != '\0' ? uid : "line-" + std::to_string(line) + "@vorlix-import";
    return text.substr(0, Utf8FitBytes(text.data(), text.size(), PAGE_EVENT_UID_MAX));
}

/* The minute of the day of a wall time. */
static int MinuteOf(struct icaltimetype t)
{
    return t.hour * 60 + t.minute;
}

void IcsPlaceBeside(IcsPlacing* e, struct icaltimetype local, struct icaltimetype end,
                    const std::string& recurrenceId, int flags)
{
    PageEvent event;
    event.flags = flags;
    event.uid = e->uid.empty() ? IcsRecordUid(e->event, e->line) : e->uid;
    event.recurrenceId = recurrenceId.substr(0, PAGE_EVENT_RID_MAX);
    event.summary = e->summary.substr(
        0, Utf8FitBytes(e->summary.data(), e->summary.size(), PAGE_EVENT_SUMMARY_MAX));
    struct icaltimetype day = local;
    day.is_date = 0;
    day.hour = day.minute = day.second = 0;
    // icaltime_compare ranks a date before a date-time of the same day, so both sides must be
    // date-times.
    end.is_date = 0;
    int minute = MinuteOf(local);
    for (int n = 0; n < EVENT_MAX_DAYS; n++) {
        struct icaltimetype next = day;
        icaltime_adjust(&next, 1, 0, 0, 0);
        // An end at exactly the next midnight still ends on this day, so the following date gets
        // no empty entry.
        const int endsHere = icaltime_compare(end, next) <= 0;
        event.start = minute;
        // 22:30 to 01:15 gives 1350 to PAGE_DAY_MINUTES, then 0 to 75 on the next date. An end at
        // midnight takes the full day because its own minute is 0; an end not past the start gives
        // an entry without length.
        event.end = !endsHere || icaltime_compare(end, next) == 0 ? PAGE_DAY_MINUTES
                    : MinuteOf(end) > minute                      ? MinuteOf(end)
                                                                  : minute;
        struct tm date;
        const char* outside = IcsDateProblem(day, &date);
        const char* why = outside != nullptr ? outside
                                             : e->import->placeEvent(e->import->data, &date, event);
        if (why != nullptr) {
            IcsSkipOccurrence(e, n == 0 ? local : day, why);
        } else if (e->placed++ == 0) {
            e->firstPlaced = local;
        }
        // A date outside the window ends the walk; a refusal by placeEvent costs only that date,
        // and the next one is still tried.
        if (endsHere || outside != nullptr) {
            return;
        }
        day = next;
        minute = 0;
    }
}

void IcsPlaceWholeDays(IcsPlacing* e)
{
    struct icaltimetype start = icalcomponent_get_dtstart(e->event);
    // icaltime_adjust ignores hours, minutes and seconds on a date, so without this a DURATION of
    // P2D, added as 172800 seconds, would move nothing.
    start.is_date = 0;
    start.zone = nullptr;
    struct icaltimetype end = start;
    icalproperty* dtend = icalcomponent_get_first_property(e->event, ICAL_DTEND_PROPERTY);
    icalproperty* duration = icalcomponent_get_first_property(e->event, ICAL_DURATION_PROPERTY);
    if (dtend != nullptr) {
        struct icaltimetype until = icalproperty_get_dtend(dtend);
        end.year = until.year;
        end.month = until.month;
        end.day = until.day;
    } else if (duration != nullptr) {
        icaltime_adjust(&end, 0, 0, 0,
                        icaldurationtype_as_int(icalproperty_get_duration(duration)));
    }
    // Holds for a missing, equal or earlier end. The end is exclusive: 20270104 to 20270106 takes
    // the 4th and the 5th.
    if (icaltime_compare(end, start) <= 0) {
        end = start;
        icaltime_adjust(&end, 1, 0, 0, 0);
    }
    IcsPlaceBeside(e, start, end, "", PAGE_EVENT_ALL_DAY);
}
