// SPDX-License-Identifier: GPL-3.0-or-later
// The occurrences of an event placed into their rows or beside them.
#include "tools/ical/icsplace.h"

#include <ctime>

#include "tools/ical/icsbeside.h"
#include "tools/ical/icsevent.h"

// Converts an occurrence's start to local wall time and tries the hour row first: IcsPlaceRow
// offers the summary to the import's place call, while an occurrence that fits no row goes to
// IcsPlaceBeside. Reasons for refusal gather in e->skips and are written out only by
// IcsReportPlaced, so that call belongs after the last occurrence.
int IcsInRange(const IcsImport* import, struct icaltimetype local)
{
    // Packed as decimal digits, dates compare as plain numbers: 5 March 2024 gives 20240305. Both
    // ends of the range count as inside.
    long order = local.year * 10000L + local.month * 100L + local.day;
    return order >= import->from && order <= import->to;
}

void IcsSkipOccurrence(IcsPlacing* e, struct icaltimetype at, const std::string& why)
{
    e->skips.Add(at, why);
    e->import->skipped++;
}

void IcsPlaceRow(IcsPlacing* e, struct icaltimetype local)
{
    struct tm date;
    const char* outside = IcsDateProblem(local, &date);
    if (outside != nullptr) {
        IcsSkipOccurrence(e, local, outside);
        return;
    }
    const char* why = e->import->place(e->import->data, &date, local.hour, e->summary);
    if (why != nullptr) {
        IcsSkipOccurrence(e, local, why);
    } else if (e->placed++ == 0) {
        // placed was 0 until now; later successes leave this date alone.
        e->firstPlaced = local;
    }
}

void IcsPlaceOccurrence(IcsPlacing* e, struct icaltimetype start)
{
    const struct icaltimetype local = IcsLocalOf(start, e->zone, e->import->zone);
    if (IcsFitsRow(local, e->seconds)) {
        IcsPlaceRow(e, local);
    } else {
        IcsPlaceBeside(e, local, IcsLocalEnd(start, e->zone, e->seconds, e->import->zone),
                       e->series ? IcsOccurrenceId(start, e->zone) : e->recurrenceId, 0);
    }
}

void IcsReportPlaced(IcsPlacing* e, std::string dropped)
{
    e->skips.Report(e->import, e->line, e->summary);
    if (e->placed > 0 && !dropped.empty()) {
        IcsReport(e->import, e->line, e->summary,
                  "(" + IcsDateText(e->firstPlaced) + ") imported, " + dropped);
        e->import->notices++;
    }
}
