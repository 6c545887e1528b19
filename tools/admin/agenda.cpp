// SPDX-License-Identifier: GPL-3.0-or-later
// agenda: the notes of a few days and the events beside them, under the
// headings the page shows, for a login script or a status bar.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "calendar/calendar.h"
#include "storage/pages/pageevents.h"
#include "storage/pages/pageformat.h"
#include "storage/pages/pagenames.h"
#include "tools/notes/page.h"
#include "tools/admin/account.h"
#include "tools/admin/admin.h"
#include "tools/admin/args.h"
#include "tools/notes/dates.h"
#include "tools/notes/eventtext.h"
#include "tools/notes/notetext.h"
#include "tools/notes/page.h"

/* The days from 1 January 1995 to 31 December 2094. */
#define WINDOW_DAYS 36525
#define DEFAULT_DAYS 7

// The id points into argv and is not copied. The start date in from means nothing until hasFrom is
// set or AdminAgenda has filled it with today.
typedef struct AgendaRequest {
    const char* id;
    int hasFrom;
    struct tm from;
    int days;
} AgendaRequest;

static int ParseAgenda(int argc, char** argv, AgendaRequest* request)
{
    *request = AgendaRequest{nullptr, 0, {}, DEFAULT_DAYS};
    // Zero stands for "no --from given", because ReadArgs writes here only after it has read a
    // valid date.
    long from = 0;
    const ArgOption options[] = {
        {"--from MM/DD/YY", ARG_DATE, &from},
        {"--days N", ARG_INT, &request->days, "a number of days", 1, WINDOW_DAYS, "a number"},
        {nullptr},
    };
    const char** const positionals[] = {&request->id, nullptr};
    if (ReadArgs("agenda", "ID", argc, argv, options, positionals, "a user ID") != ADMIN_OK) {
        return ADMIN_USAGE;
    }
    if (from != 0) {
        request->hasFrom = 1;
        request->from = DateOfOrder(from);
    }
    return ADMIN_OK;
}

static std::string IsoDate(const struct tm* date)
{
    // tm_mon counts from 0, so January 5 of 2024 needs the + 1 to come out as 2024-01-05.
    char text[32];
    snprintf(text, sizeof text, "%04d-%02d-%02d", FullYear(date), date->tm_mon + 1, date->tm_mday);
    return text;
}

/* One line of a day: when, what, and the minute it is ordered by (-1
   for the whole day). */
typedef struct DayLine {
    int minute;
    std::string when, text;
} DayLine;

/* Prints the notes of the page and the events of the date under its
   heading, in the order of their times, when there is one; 1 when it
   did. */
static int PrintDay(const Page* page, const std::vector<PageEvent>& events, const struct tm* date,
                    int first)
{
    std::vector<DayLine> lines;
    for (int slot = PAGE_SLOTS - 1; slot >= 0; slot--) {
        std::string note = PageNote(page, slot);
        if (!note.empty()) {
            lines.push_back({(PAGE_LAST_HOUR - slot) * 60, PageHourLabel(slot), note});
        }
    }
    for (const PageEvent& event : events) {
        lines.push_back({event.flags & PAGE_EVENT_ALL_DAY ? -1 : event.start, EventTimesText(event),
                         event.summary});
    }
    if (lines.empty()) {
        return 0;
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const DayLine& a, const DayLine& b) { return a.minute < b.minute; });
    char* heading = HeadingOfDate(date);
    printf("%s%s\n", first ? "" : "\n", heading != nullptr ? heading : IsoDate(date).c_str());
    free(heading);
    for (const DayLine& line : lines) {
        printf("%s  %s\n", line.when.c_str(), TerminalSafe(line.text, SHOWN_TEXT_MAX).c_str());
    }
    return 1;
}

static int PrintAgenda(const AgendaRequest* request, PageStore* pages)
{
    // Only the dates whose record of events the folder holds are read for
    // their events: a page costs its reads alone.
    std::vector<FolderEntry> entries;
    std::set<long> withEvents;
    if (ListUserFolder(pages->id.c_str(), &entries) == 0) {
        for (const FolderEntry& entry : entries) {
            if (entry.isEventsFile) {
                withEvents.insert(DateOrder(&entry.date));
            }
        }
    }
    int printed = 0;
    int unreadable = 0;
    struct tm date = request->from, last = request->from;
    for (int i = 0; i < request->days && DateAfter(&request->from, i, &date); i++) {
        Page page;
        char path[PAGE_PATH_SIZE];
        if (ReadPage(pages, &date, &page, path, sizeof path) == PAGE_UNREADABLE) {
            AdminError("cannot read %s: its notes are not shown", path);
            unreadable = 1;
        }
        std::vector<PageEvent> events;
        std::string damage;
        if (withEvents.count(DateOrder(&date)) > 0 &&
            ReadPageEvents(pages, &date, &events, &damage) != FILEIO_OK) {
            FormatPageEventsPath(pages->id.c_str(), &date, path, sizeof path);
            AdminError("cannot read %s: %s; its events are not shown", path,
                       damage.empty() ? strerror(errno) : damage.c_str());
            unreadable = 1;
        }
        printed += PrintDay(&page, events, &date, printed == 0);
        last = date;
    }
    if (unreadable) {
        fflush(stdout);
        return ADMIN_FAILED;
    }
    if (printed == 0 && request->days == 1) {
        printf("No notes on %s.\n", IsoDate(&request->from).c_str());
    } else if (printed == 0) {
        printf("No notes from %s to %s.\n", IsoDate(&request->from).c_str(),
               IsoDate(&last).c_str());
    }
    return ADMIN_OK;
}

int AdminAgenda(int argc, char** argv)
{
    AgendaRequest request;
    if (ParseAgenda(argc, argv, &request) != ADMIN_OK) {
        return ADMIN_USAGE;
    }
    if (!request.hasFrom && !WindowToday(&request.from)) {
        AdminError("today lies outside 1995-2094: give a date with --from");
        return ADMIN_FAILED;
    }
    AdminUser user;
    if (AdminLogon(request.id, &user) != ADMIN_OK) {
        return ADMIN_FAILED;
    }
    int result = PrintAgenda(&request, &user.pages);
    AdminLogoff(&user);
    return result;
}
