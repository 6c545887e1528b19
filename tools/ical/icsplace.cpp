// SPDX-License-Identifier: GPL-3.0-or-later
// The occurrences of an event placed into the hour rows they cover.
#include "tools/ical/icsplace.h"

#include <ctime>

#include "tools/ical/icsevent.h"

/* The longest event whose rows are filled. */
#define EVENT_MAX_HOURS (366 * 24)

int IcsInRange(const IcsImport* import, struct icaltimetype local)
{
    long order = local.year * 10000L + local.month * 100L + local.day;
    return order >= import->from && order <= import->to;
}

const char* IcsOccurrenceRows(struct icaltimetype start, icaltimezone* zone, long seconds,
                              icaltimezone* localZone, struct icaltimetype* local,
                              std::vector<struct icaltimetype>* rows)
{
    *local = IcsLocalOf(start, zone, localZone);
    const char* offHour = IcsHourProblem(*local);
    if (offHour != nullptr) {
        return offHour;
    }
    struct icaltimetype end = *local;
    if (zone == nullptr) {
        icaltime_adjust(&end, 0, 0, 0, static_cast<int>(seconds));
    } else {
        end = IcsLocalOfMoment(IcsMoment(start, zone) + seconds, localZone);
    }
    struct icaltimetype row = *local;
    for (int hour = 0; hour < EVENT_MAX_HOURS && (hour == 0 || icaltime_compare(row, end) < 0);
         hour++) {
        if (IcsRowHour(row.hour)) {
            rows->push_back(row);
        }
        icaltime_adjust(&row, 0, 1, 0, 0);
    }
    return nullptr;
}

void IcsSkipOccurrence(IcsPlacing* e, struct icaltimetype at, const std::string& why)
{
    e->skips.Add(at, why);
    e->import->skipped++;
}

void IcsPlaceRows(IcsPlacing* e, struct icaltimetype local,
                  const std::vector<struct icaltimetype>& rows)
{
    struct tm date;
    for (const struct icaltimetype& row : rows) {
        const char* outside = IcsDateProblem(row, &date);
        if (outside != nullptr) {
            IcsSkipOccurrence(e, row, outside);
            return;
        }
        const char* why = e->import->place(e->import->data, &date, row.hour, e->summary);
        if (why != nullptr) {
            IcsSkipOccurrence(e, row, why);
        } else if (e->placed++ == 0) {
            e->firstPlaced = local;
        }
    }
    if (rows.empty()) {
        IcsSkipOccurrence(e, local, ICS_OUTSIDE_ROWS);
    } else if (rows.size() > 1) {
        e->severalRows = 1;
    }
}

void IcsPlaceOccurrence(IcsPlacing* e, struct icaltimetype start)
{
    struct icaltimetype local;
    std::vector<struct icaltimetype> rows;
    const char* offHour =
        IcsOccurrenceRows(start, e->zone, e->seconds, e->import->zone, &local, &rows);
    if (offHour != nullptr) {
        IcsSkipOccurrence(e, local, offHour);
        return;
    }
    IcsPlaceRows(e, local, rows);
}

void IcsReportPlaced(IcsPlacing* e, std::string dropped)
{
    e->skips.Report(e->import, e->line, e->summary);
    if (e->placed == 0) {
        return;
    }
    if (e->severalRows) {
        dropped += (dropped.empty() ? "" : "; ") + std::string("it fills each hour row it covers");
    }
    if (!dropped.empty()) {
        IcsReport(e->import, e->line, e->summary,
                  "(" + IcsDateText(e->firstPlaced) + ") imported, " + dropped);
        e->import->notices++;
    }
}
