// SPDX-License-Identifier: GPL-3.0-or-later
// agenda: the notes of a few days, under the headings the page shows, for
// a login script or a status bar.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calendar/calendar.h"
#include "daypage/drawing.h"
#include "daypage/slots.h"
#include "shell/state.h"
#include "storage/userfile.h"
#include "tools/admin/account.h"
#include "tools/admin/admin.h"
#include "tools/admin/dates.h"
#include "tools/admin/page.h"

/* The days from 1 January 1995 to 31 December 2094. */
#define WINDOW_DAYS 36525
#define DEFAULT_DAYS 7

typedef struct _AgendaRequest {
    const char* id;
    int hasFrom;
    struct tm from;
    int days;
} AgendaRequest;

/* A whole number of days from 1 to the length of the window, or 0. */
static int ReadDays(const char* text)
{
    if (text == nullptr || text[0] == '\0' || strspn(text, "0123456789") != strlen(text) ||
        strlen(text) > 5) {
        return 0;
    }
    int days = atoi(text);
    return days <= WINDOW_DAYS ? days : 0;
}

static int ParseAgenda(int argc, char** argv, AgendaRequest* request)
{
    *request = AgendaRequest{nullptr, 0, {}, DEFAULT_DAYS};
    for (int i = 0; i < argc; i++) {
        const char* arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (strcmp(arg, "--from") == 0) {
            if (ReadDateOption(arg, value, &request->from) != ADMIN_OK) {
                return ADMIN_USAGE;
            }
            request->hasFrom = 1;
            i++;
        } else if (strcmp(arg, "--days") == 0) {
            if (value == nullptr) {
                return AdminUsageError("--days needs a number of days");
            }
            request->days = ReadDays(value);
            if (request->days == 0) {
                return AdminUsageError("--days: a number from 1 to %d, not '%s'", WINDOW_DAYS,
                                       value);
            }
            i++;
        } else if (arg[0] == '-' && arg[1] != '\0') {
            return AdminUsageError("agenda: unknown option '%s'", arg);
        } else if (request->id == nullptr) {
            request->id = arg;
        } else {
            return AdminUsageError("agenda: unexpected argument '%s'", arg);
        }
    }
    if (request->id == nullptr) {
        return AdminUsageError("agenda needs a user ID");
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
   1 when it did. The page must be loaded. */
static int PrintDay(const struct tm* date, int first)
{
    int any = 0;
    for (int slot = SLOT_COUNT - 1; slot >= 0; slot--) {
        std::string note = SlotNote(slot);
        if (note.empty()) {
            continue;
        }
        if (!any) {
            char* heading = ConvertDate(date->tm_mon, date->tm_mday, date->tm_year);
            printf("%s%s\n", first ? "" : "\n",
                   heading != nullptr ? heading : IsoDate(date).c_str());
            free(heading);
            any = 1;
        }
        printf("%s  %s\n", HourLabelOf(slot), note.c_str());
    }
    return any;
}

static int PrintAgenda(const AgendaRequest* request)
{
    int printed = 0;
    int unreadable = 0;
    struct tm date = request->from, last = request->from;
    for (int i = 0; i < request->days && DateAfter(&request->from, i, &date); i++) {
        if (LoadPageOf(&date) == USERFILE_UNREADABLE) {
            AdminError("cannot read %s: its notes are not shown", FileName);
            unreadable = 1;
        }
        printed += PrintDay(ltime, printed == 0);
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
    if (AdminLogon(request.id) != ADMIN_OK) {
        return ADMIN_FAILED;
    }
    int result = PrintAgenda(&request);
    AdminLogoff();
    return result;
}
