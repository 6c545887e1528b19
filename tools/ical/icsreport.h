// SPDX-License-Identifier: GPL-3.0-or-later
// What an import says of the events of a file: a line for each event not
// imported, for each reason that occurrences of one were not, and for
// what an imported event loses on a page. Each line names the file, the
// line where the event begins and its summary.
#pragma once

#include <libical/ical.h>

#include <cstddef>
#include <map>
#include <string>

#include "tools/ical/icsread.h"

/* A wall time as the reports show it: "YYYY-MM-DD HH:MM". */
std::string IcsDateText(struct icaltimetype at);

/* One line of report of the event of summary that begins at line. */
void IcsReport(IcsImport* import, size_t line, const std::string& summary, const std::string& what);

/* A time zone of the file, of tzid, that begins at line and is not used,
   for why: the times of its name are those of the system's zone of that
   name, if there is one. */
void IcsReportZone(IcsImport* import, size_t line, const std::string& tzid, const std::string& why);

/* An event not imported at all, for why: reported at once, with its start
   at when that is not null, and counted. */
void IcsSkipEvent(IcsImport* import, size_t line, const std::string& summary, const char* at,
                  const std::string& why);

/* The occurrences of one event that were not imported, gathered by
   reason, so that a series reports each reason once, at its first
   occurrence, with the number of occurrences. */
class IcsSkips {
public:
    /* An occurrence at local wall time at, not imported for why, and the
       count - 1 after it. */
    void Add(struct icaltimetype at, const std::string& why, long count = 1);
    /* A line for each reason, in the order of the reasons. */
    void Report(IcsImport* import, size_t line, const std::string& summary) const;

private:
    typedef struct Skip {
        struct icaltimetype first;
        long count;
    } Skip;
    std::map<std::string, Skip> skips_;
};

/* What of an event a page cannot hold: "" or a report of its properties
   that are dropped. */
std::string IcsDroppedText(icalcomponent* event);
