// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a calendar for import, in stages: the file's lines, cut into
// components, which are parsed in batches on several threads and taken
// back in file order, gathered by UID and imported event by event.
#include "tools/ical/icsread.h"

#include <memory>
#include <string>

#include "tools/ical/icsbatches.h"
#include "tools/ical/icscomponents.h"
#include "tools/ical/icsgroups.h"
#include "tools/ical/icslines.h"
#include "tools/ical/icsparse.h"
#include "tools/ical/icsplan.h"
#include "tools/ical/icsrefusal.h"

/* The stages of one reading, each handing its work on to one declared
   before it. They end in the reverse order: the events still held are
   freed before the parsing threads stop. */
typedef struct Reader {
    explicit Reader(IcsImport* import)
        : refusal(import->name), pool(IcsStudyPiece, import), groups(import, &refusal, &pool),
          batches(&pool, &groups, &refusal), components(&refusal, &batches), lines(import, &refusal)
    {
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    IcsRefusal refusal;
    IcsParsePool pool;
    IcsGroups groups;
    IcsBatches batches;
    IcsComponents components;
    IcsLines lines;
} Reader;

int ReadCalendar(IcsImport* import)
{
    icalerror_set_errors_are_fatal(0);
    icalerror_set_error_state(ICAL_MALFORMEDDATA_ERROR, ICAL_ERROR_NONFATAL);
    // libical makes its UTC zone at the first call and loads a zone of its
    // own at its first use: before the threads.
    icaltimezone_get_utc_timezone();
    if (import->zone != nullptr) {
        icaltimezone_get_component(import->zone);
    }
    std::string why;
    {
        // The reader with its buffer is too large for the stack of a fuzzer.
        auto r = std::make_unique<Reader>(import);
        while (!r->refusal.Stopped()) {
            size_t number = 0;
            IcsBufferPtr line = r->lines.Next(&number);
            if (line == nullptr) {
                break;
            }
            if (!r->refusal.Stopped()) {
                r->components.Take(line.get(), number);
            }
        }
        r->components.Finish(r->lines.Count());
        // The components read before are taken as they would have been had
        // they been parsed at once; a failure among them comes first.
        r->batches.Finish();
        why = r->refusal.Why();
    }
    if (!why.empty()) {
        import->report(import->data, why);
    }
    return why.empty() ? 0 : -1;
}
