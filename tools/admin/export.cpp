// SPDX-License-Identifier: GPL-3.0-or-later
// export: the filled slots of one user in date and hour order, as one
// iCalendar calendar or as text lines.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/notes/page.h"
#include "storage/pages/files.h"
#include "tools/admin/account.h"
#include "tools/admin/admin.h"
#include "tools/admin/args.h"
#include "tools/notes/dates.h"
#include "tools/ical/ics.h"
#include "tools/notes/notetext.h"
#include "tools/notes/page.h"

/* An export that reads more files than this shows its progress on a
   terminal. */
#define PROGRESS_FROM 300
#define PROGRESS_STEP 100

#define ICS_PRODID "-//Vorlix to Do//vorlix-admin//EN"

typedef enum ExportFormat { EXPORT_ICS, EXPORT_TEXT } ExportFormat;

typedef struct ExportRequest {
    const char* id;
    long from; /* DateOrder of the first date, 0 for none */
    long to;   /* DateOrder of the last date, 0 for none */
    ExportFormat format;
    int alarm; /* minutes of each event's alarm before it, or NOTE_NO_ALARM */
} ExportRequest;

static int CheckFormat(const char* format)
{
    if (strcmp(format, "ics") != 0 && strcmp(format, "text") != 0) {
        return AdminUsageError("--format: ics or text, not '%s'", format);
    }
    return ADMIN_OK;
}

static int ParseExport(int argc, char** argv, ExportRequest* request)
{
    *request = ExportRequest{nullptr, 0, 0, EXPORT_ICS, NOTE_NO_ALARM};
    const char* format = "ics";
    const ArgOption options[] = {
        {"--from MM/DD/YY", ARG_DATE, &request->from},
        {"--to MM/DD/YY", ARG_DATE, &request->to},
        {"--format ics|text", ARG_TEXT, &format, "ics or text", 0, 0, nullptr, CheckFormat},
        {"--alarm MINUTES", ARG_INT, &request->alarm, "the minutes before each note", 0, ALARM_MAX},
        {nullptr},
    };
    const char** const positionals[] = {&request->id, nullptr};
    if (ReadArgs("export", "ID", argc, argv, options, positionals, "a user ID") != ADMIN_OK) {
        return ADMIN_USAGE;
    }
    request->format = format[0] == 'i' ? EXPORT_ICS : EXPORT_TEXT;
    return ADMIN_OK;
}

/* DTSTAMP: when the user file was last written; that is when the note
   was last revised. */
static time_t StampOf(PageStore* pages, const char* path)
{
    struct stat info;
    return FileStatus(path, &info, &pages->folder) == FILEIO_OK ? info.st_mtime : 0;
}

/* The calendar's head: what libical writes of a calendar of no events
   before its END line. The events follow one by one, so that the whole
   calendar is never held at once. */
static std::string CalendarHead(const char* id)
{
    icalcomponent* calendar = icalcomponent_vanew(
        ICAL_VCALENDAR_COMPONENT, icalproperty_new_version("2.0"),
        icalproperty_new_prodid(ICS_PRODID), icalproperty_new_calscale("GREGORIAN"),
        icalproperty_new_x(id), nullptr);
    icalproperty* name = icalcomponent_get_first_property(calendar, ICAL_X_PROPERTY);
    icalproperty_set_x_name(name, "X-WR-CALNAME");
    char* text = icalcomponent_as_ical_string_r(calendar);
    std::string head = text;
    free(text);
    icalcomponent_free(calendar);
    return head.substr(0, head.rfind("END:VCALENDAR"));
}

static void WriteTextLine(const struct tm* date, int hour, const std::string& note)
{
    std::string line;
    AppendNoteLine(&line, date, hour, note, std::string::npos);
    fwrite(line.data(), 1, line.size(), stdout);
}

static void ShowProgress(size_t done, size_t total)
{
    if (done % PROGRESS_STEP == 0 || done == total) {
        fprintf(stderr, "\rvorlix-admin: read %zu of %zu files", done, total);
    }
    if (done == total) {
        fputc('\n', stderr);
    }
}

static int ExportNotes(const ExportRequest* request, PageStore* pages)
{
    const char* id = pages->id.c_str();
    std::vector<FolderEntry> entries;
    if (ListUserFolder(id, &entries) != 0 && errno != ENOENT) {
        AdminError("cannot read the folder %s: %s", id, strerror(errno));
        return ADMIN_FAILED;
    }
    std::vector<struct tm> dates;
    for (const FolderEntry& entry : entries) {
        long order = DateOrder(&entry.date);
        if (entry.isUserFile && (request->from == 0 || order >= request->from) &&
            (request->to == 0 || order <= request->to)) {
            dates.push_back(entry.date);
        }
    }
    const int progress = dates.size() > PROGRESS_FROM && isatty(STDERR_FILENO);
    // The events of one file go out in one write, through a large buffer.
    std::string events;
    static char outBuffer[1 << 20];
    setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);
    if (request->format == EXPORT_ICS) {
        fputs(CalendarHead(id).c_str(), stdout);
    }
    int unreadable = 0;
    Page page;
    char path[PAGE_PATH_SIZE];
    for (size_t i = 0; i < dates.size(); i++) {
        if (ReadPage(pages, &dates[i], &page, path, sizeof path) == PAGE_UNREADABLE) {
            AdminError("cannot read %s: its notes are not exported", path);
            unreadable = 1;
            continue;
        }
        const std::string stampLine =
            request->format == EXPORT_ICS ? NoteStampLine(StampOf(pages, path)) : std::string();
        for (int slot = PAGE_SLOTS - 1; slot >= 0; slot--) {
            std::string note = PageNote(&page, slot);
            if (note.empty()) {
                continue;
            }
            if (request->format == EXPORT_ICS) {
                AppendNoteEvent(&events, id, &dates[i], HourOfSlot(slot), note.c_str(), stampLine,
                                request->alarm);
            } else {
                WriteTextLine(&dates[i], HourOfSlot(slot), note);
            }
        }
        fwrite(events.data(), 1, events.size(), stdout);
        events.clear();
        if (progress) {
            ShowProgress(i + 1, dates.size());
        }
    }
    if (request->format == EXPORT_ICS) {
        fputs("END:VCALENDAR\r\n", stdout);
    }
    return unreadable ? ADMIN_FAILED : ADMIN_OK;
}

int AdminExport(int argc, char** argv)
{
    ExportRequest request;
    if (ParseExport(argc, argv, &request) != ADMIN_OK) {
        return ADMIN_USAGE;
    }
    AdminUser user;
    if (AdminLogon(request.id, &user) != ADMIN_OK) {
        return ADMIN_FAILED;
    }
    int result = ExportNotes(&request, &user.pages);
    AdminLogoff(&user);
    return result;
}
