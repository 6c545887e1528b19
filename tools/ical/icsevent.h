// SPDX-License-Identifier: GPL-3.0-or-later
// One reading of an event for import and sync: the zone its times name,
// the moment a local time of that zone stands for, its start in local
// wall time, its length, and whether a start fits an hour row of a page.
#pragma once

#include <libical/ical.h>

#include <ctime>
#include <map>
#include <string>

/* The time zones that the TZIDs of a calendar may name: the system's zone
   data first, for IANA names (also behind the prefixes of calendar
   programs) and the Windows zone names that Exchange writes, through
   ICU's mapping to IANA names; then, for a name the system does not know,
   the VTIMEZONEs of the file or calendar object. */
class IcsZones {
public:
    /* through: the last year of the times that will be asked for, or 0.
       libical works out the changes of a zone up to the year of the time
       asked for, and again from their start for each later year: with
       through, those of each zone taken are worked out up to it at once. */
    explicit IcsZones(int through = 0) : through_(through) {}
    IcsZones(const IcsZones&) = delete;
    IcsZones& operator=(const IcsZones&) = delete;
    ~IcsZones();

    /* Takes a VTIMEZONE component, which is consumed; a later one of the
       same TZID replaces an earlier one. null, or why it is not taken: it
       has no TZID, or working out its changes would take too long, by
       itself or with the zones taken before (IcsZoneWork). */
    const char* Add(icalcomponent* vtimezone);
    /* Whether a VTIMEZONE of the calendar defines tzid. */
    bool Defines(const char* tzid) const;
    size_t Count() const { return own_.size(); }
    /* The zone tzid names, or null when none is known by that name. */
    icaltimezone* Find(const char* tzid) const;
    /* Whether zone is one of the calendar's own VTIMEZONEs whose
       definitions all begin after moment, which they do not tell. */
    bool BeginsAfter(icaltimezone* zone, time_t moment) const;
    /* The zone of a date-time value of prop: UTC for a time in UTC, the
       zone its TZID names, null for a floating time or a date. *unknown
       is set to the TZID when no zone of that name is known. */
    icaltimezone* Of(icalproperty* prop, struct icaltimetype time, std::string* unknown) const;

private:
    int through_;
    std::map<std::string, icaltimezone*> own_;
    mutable std::map<std::string, icaltimezone*> system_; /* looked up so far, or null */
    std::map<icaltimezone*, time_t> begins_;              /* of the own zones */
    long work_ = 0;                                       /* of the zones taken */
};

/* The moment that the wall time of zone stands for; a floating time (zone
   null) is read as UTC, which keeps its wall time. A time that a clock
   change skips takes the offset before the gap, and a time that it
   repeats is the first of the two (RFC 5545, 3.3.5). */
time_t IcsMoment(struct icaltimetype wall, icaltimezone* zone);

/* The wall time of a moment in zone local, or in the machine's own zone
   when local is null. */
struct icaltimetype IcsLocalOfMoment(time_t moment, icaltimezone* local);

/* A wall time of zone (null: floating) as local wall time; a floating
   time stays as it stands. */
struct icaltimetype IcsLocalOf(struct icaltimetype time, icaltimezone* zone, icaltimezone* local);

/* When an event takes place. */
typedef struct IcsTimes {
    struct icaltimetype start; /* DTSTART as the calendar gives it */
    icaltimezone* zone;        /* of the start; null for a floating one */
    struct icaltimetype local; /* the start in local wall time */
    long seconds;              /* its length; 0 when it gives none */
    std::string unknownZone;   /* the TZID, when ICS_UNKNOWN_ZONE */
} IcsTimes;

#define ICS_UNKNOWN_ZONE "its time zone is unknown"
#define ICS_WHOLE_DAY "it lasts the whole day"
#define ICS_ZONE_BEGINS_LATER "the definitions of its time zone begin after it"

/* Reads when event takes place, its times in the zones of zones, local
   as the local zone (null: the machine's own). null when it can be
   placed, else why not: it has no start, its start is no date and time or
   a whole day, its zone is unknown (ICS_UNKNOWN_ZONE) or a VTIMEZONE
   that begins after it (ICS_ZONE_BEGINS_LATER), or it is cancelled. */
const char* IcsEventTimes(icalcomponent* event, const IcsZones& zones, icaltimezone* local,
                          IcsTimes* times);

/* Whether the event repeats or moves an occurrence of a series. */
int IcsRecurs(icalcomponent* event);

/* Why an occurrence that starts at local wall time cannot begin in an
   hour row, or null: the start is not on the hour. */
const char* IcsHourProblem(struct icaltimetype local);

/* Whether hour is that of an hour row, 8:00 to 20:00. */
int IcsRowHour(int hour);

/* Why the date of local wall time cannot hold a note, or null and date
   filled: it lies outside the planner's window 1995-2094. */
const char* IcsDateProblem(struct icaltimetype local, struct tm* date);

/* The reason for a start outside the hour rows, as import and sync give it. */
#define ICS_OUTSIDE_ROWS "it lies outside the hours 8:00 to 20:00"
