// SPDX-License-Identifier: GPL-3.0-or-later
// agenda: the notes of a few days, under the headings the page shows, for
// a login script or a status bar.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calendar/calendar.h"
#include "storage/pages/pageformat.h"
#include "tools/notes/page.h"
#include "tools/admin/account.h"
#include "tools/admin/admin.h"
#include "tools/admin/args.h"
#include "tools/notes/dates.h"
#include "tools/notes/notetext.h"
#include "tools/notes/page.h"

/* The days from 1 January 1995 to 31 December 2094. */
#define WINDOW_DAYS 36525
#define DEFAULT_DAYS 7

typedef struct AgendaRequest {
    const char* id;
    int hasFrom;
    struct tm from;
    int days;
} AgendaRequest;

static int ParseAgenda(int argc, char** argv, AgendaRequest* request)
{
    *request = AgendaRequest{nullptr, 0, {}, DEFAULT_DAYS};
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
    char text[32];
    snprintf(text, sizeof text, "%04d-%02d-%02d", FullYear(date), date->tm_mon + 1, date->tm_mday);
    return text;
}

/* Prints the page of the date under its heading when it holds a note;
   1 when it did. */
static int PrintDay(const Page* page, const struct tm* date, int first)
{
    int any = 0;
    for (int slot = PAGE_SLOTS - 1; slot >= 0; slot--) {
        std::string note = PageNote(page, slot);
        if (note.empty()) {
            continue;
        }
        if (!any) {
            char* heading = HeadingOfDate(date);
            printf("%s%s\n", first ? "" : "\n",
                   heading != nullptr ? heading : IsoDate(date).c_str());
            free(heading);
            any = 1;
        }
        printf("%s  %s\n", PageHourLabel(slot), TerminalSafe(note, SHOWN_TEXT_MAX).c_str());
    }
    return any;
}

static int PrintAgenda(const AgendaRequest* request, PageStore* pages)
{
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
        printed += PrintDay(&page, &date, printed == 0);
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
