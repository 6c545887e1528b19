// SPDX-License-Identifier: GPL-3.0-or-later
// What an import says of the events of a file.
#include "tools/ical/icsreport.h"

#include <cstdio>
#include <vector>

#include "tools/notes/notetext.h"

// Builds the lines of the import's report and sends them through import->report, headed by file
// name and line number. Summaries and zone names come from the file and pass through TerminalSafe
// first. IcsSkipEvent reports and counts at once, whereas IcsSkips only gathers occurrences by
// reason, leaving import->skipped to its caller.
std::string IcsDateText(struct icaltimetype at)
{
    char text[32];
    snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", at.year, at.month, at.day, at.hour,
             at.minute);
    return text;
}

void IcsReport(IcsImport* import, size_t line, const std::string& summary, const std::string& what)
{
    import->report(import->data, std::string(import->name) + ":" + std::to_string(line) + ": \"" +
                                     TerminalSafe(summary, SHOWN_TEXT_MAX) + "\" " + what);
}

void IcsReportZone(IcsImport* import, size_t line, const std::string& tzid, const std::string& why)
{
    import->report(import->data, std::string(import->name) + ":" + std::to_string(line) +
                                     ": the time zone '" + TerminalSafe(tzid, SHOWN_TEXT_MAX) +
                                     "' is not used: " + why);
}

void IcsSkipEvent(IcsImport* import, size_t line, const std::string& summary, const char* at,
                  const std::string& why)
{
    IcsReport(import, line, summary,
              (at != nullptr ? "(" + std::string(at) + ") " : std::string()) + "skipped: " + why);
    import->skipped++;
}

void IcsSkips::Add(struct icaltimetype at, const std::string& why, long count)
{
    auto found = skips_.find(why);
    if (found == skips_.end()) {
        // The start of the first call for a reason is the one reported; later calls only raise the
        // count, even if their start is earlier.
        skips_[why] = Skip{at, count};
    } else {
        found->second.count += count;
    }
}

void IcsSkips::Report(IcsImport* import, size_t line, const std::string& summary) const
{
    for (const auto& [why, skip] : skips_) {
        std::string what = "(" + IcsDateText(skip.first) + ") skipped: " + why;
        // Three occurrences first refused on 5 March 2024 at nine give "(2024-03-05 09:00)
        // skipped: ", the reason and " (3 occurrences)"; a single one gets no number.
        if (skip.count > 1) {
            what += " (" + std::to_string(skip.count) + " occurrences)";
        }
        IcsReport(import, line, summary, what);
    }
}

std::string IcsDroppedText(icalcomponent* event)
{
    static const struct {
        icalproperty_kind kind;
        const char* name;
    } dropped[] = {
        {ICAL_DESCRIPTION_PROPERTY, "description"},
        {ICAL_LOCATION_PROPERTY, "location"},
        {ICAL_CATEGORIES_PROPERTY, "categories"},
        {ICAL_ATTENDEE_PROPERTY, "attendees"},
    };
    std::vector<std::string> names;
    for (const auto& d : dropped) {
        // Only presence matters, so an event with ten attendees still names them once.
        if (icalcomponent_get_first_property(event, d.kind) != nullptr) {
            names.push_back(d.name);
        }
    }
    if (icalcomponent_get_first_component(event, ICAL_VALARM_COMPONENT) != nullptr) {
        names.push_back("alarm");
    }
    std::string what;
    for (size_t i = 0; i < names.size(); i++) {
        // Three names read "its description, location and alarm", two "its description and alarm",
        // one "its alarm".
        what += (i == 0 ? "its " : i + 1 == names.size() ? " and " : ", ") + names[i];
    }
    if (!names.empty()) {
        what += " dropped: a page holds only the summary";
    }
    return what;
}
