// SPDX-License-Identifier: GPL-3.0-or-later
// export: the filled slots of one user in date and hour order, as one
// iCalendar calendar or as text lines.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "daypage/slots.h"
#include "shell/state.h"
#include "storage/userfile.h"
#include "tools/admin/account.h"
#include "tools/admin/admin.h"
#include "tools/admin/dates.h"
#include "tools/admin/ics.h"
#include "tools/admin/notetext.h"
#include "tools/admin/page.h"

/* An export that reads more files than this shows its progress on a
   terminal. */
#define PROGRESS_FROM 300
#define PROGRESS_STEP 100

#define ICS_PRODID "-//Vorlix to Do//vorlix-admin//EN"

/* The earliest alarm: a week before the note. */
#define ALARM_MAX (7 * 24 * 60)

typedef enum _ExportFormat { EXPORT_ICS, EXPORT_TEXT } ExportFormat;

typedef struct _ExportRequest {
    const char* id;
    long from; /* DateOrder of the first date, 0 for none */
    long to;   /* DateOrder of the last date, 0 for none */
    ExportFormat format;
    int alarm; /* minutes of each event's alarm before it, or NOTE_NO_ALARM */
} ExportRequest;

static int ParseExport(int argc, char** argv, ExportRequest* request)
{
    *request = ExportRequest{nullptr, 0, 0, EXPORT_ICS, NOTE_NO_ALARM};
    for (int i = 0; i < argc; i++) {
        const char* arg = argv[i];
        if (strcmp(arg, "--from") == 0 || strcmp(arg, "--to") == 0) {
            struct tm date;
            if (ReadDateOption(arg, i + 1 < argc ? argv[++i] : nullptr, &date) != ADMIN_OK) {
                return ADMIN_USAGE;
            }
            (arg[2] == 'f' ? request->from : request->to) = DateOrder(&date);
        } else if (strcmp(arg, "--format") == 0) {
            if (i + 1 == argc) {
                return AdminUsageError("--format needs ics or text");
            }
            const char* format = argv[++i];
            if (strcmp(format, "ics") != 0 && strcmp(format, "text") != 0) {
                return AdminUsageError("--format: ics or text, not '%s'", format);
            }
            request->format = format[0] == 'i' ? EXPORT_ICS : EXPORT_TEXT;
        } else if (strcmp(arg, "--alarm") == 0) {
            char* end = nullptr;
            long minutes = i + 1 < argc ? strtol(argv[i + 1], &end, 10) : -1;
            if (end == nullptr || *end != '\0' || end == argv[i + 1] || minutes < 0 ||
                minutes > ALARM_MAX || argv[i + 1][0] < '0' || argv[i + 1][0] > '9') {
                return AdminUsageError("--alarm needs the minutes before each note, 0 to %d",
                                       ALARM_MAX);
            }
            request->alarm = static_cast<int>(minutes);
            i++;
        } else if (arg[0] == '-' && arg[1] != '\0') {
            return AdminUsageError("export: unknown option '%s'", arg);
        } else if (request->id == nullptr) {
            request->id = arg;
        } else {
            return AdminUsageError("export: unexpected argument '%s'", arg);
        }
    }
    if (request->id == nullptr) {
        return AdminUsageError("export needs a user ID");
    }
    return ADMIN_OK;
}

/* DTSTAMP: when the user file was last written; that is when the note
   was last revised. */
static time_t StampOf(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0 ? info.st_mtime : 0;
}

/* Appends the text libical writes for one property or component, and
   frees it. */
static void AppendIcal(std::string* out, char* text)
{
    out->append(text);
    free(text);
}

/* One event as libical writes it, appended to out. The event is built at
   the first note and refilled for each later one, which spares an
   allocation of every property. Its text is what
   icalcomponent_as_ical_string_r writes (the BEGIN line, each property,
   each alarm, the END line), put together here so that the DTSTAMP line,
   which is the same for every note of one file, is made once a file. */
static void WriteEvent(const ExportRequest* request, icalcomponent** event, const struct tm* date,
                       int hour, const std::string& note, time_t stamp, std::string* stampLine,
                       std::string* out)
{
    if (*event == nullptr) {
        *event = NoteEvent(UserID, date, hour, note.c_str(), stamp, request->alarm);
    } else {
        RefillNoteEvent(*event, UserID, date, hour, note.c_str(), stamp);
    }
    out->append("BEGIN:VEVENT\r\n");
    for (icalproperty* p = icalcomponent_get_first_property(*event, ICAL_ANY_PROPERTY);
         p != nullptr; p = icalcomponent_get_next_property(*event, ICAL_ANY_PROPERTY)) {
        if (icalproperty_isa(p) != ICAL_DTSTAMP_PROPERTY) {
            AppendIcal(out, icalproperty_as_ical_string_r(p));
        } else {
            if (stampLine->empty()) {
                AppendIcal(stampLine, icalproperty_as_ical_string_r(p));
            }
            out->append(*stampLine);
        }
    }
    for (icalcomponent* c = icalcomponent_get_first_component(*event, ICAL_ANY_COMPONENT);
         c != nullptr; c = icalcomponent_get_next_component(*event, ICAL_ANY_COMPONENT)) {
        AppendIcal(out, icalcomponent_as_ical_string_r(c));
    }
    out->append("END:VEVENT\r\n");
}

/* The calendar's head: what libical writes of a calendar of no events
   before its END line. The events follow one by one, so that the whole
   calendar is never held at once. */
static std::string CalendarHead(void)
{
    icalcomponent* calendar = icalcomponent_vanew(
        ICAL_VCALENDAR_COMPONENT, icalproperty_new_version("2.0"),
        icalproperty_new_prodid(ICS_PRODID), icalproperty_new_calscale("GREGORIAN"),
        icalproperty_new_x(UserID), nullptr);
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
    printf("%04d-%02d-%02d %02d:00  %s\n", FullYear(date), date->tm_mon + 1, date->tm_mday, hour,
           PrintableNote(note).c_str());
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

static int ExportNotes(const ExportRequest* request)
{
    std::vector<FolderEntry> entries;
    if (ListUserFolder(&entries) != 0 && errno != ENOENT) {
        AdminError("cannot read the folder %s: %s", UserID, strerror(errno));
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
    icalcomponent* event = nullptr;
    // The events of one file go out in one write, through a large buffer.
    std::string events;
    static char outBuffer[1 << 20];
    setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);
    if (request->format == EXPORT_ICS) {
        fputs(CalendarHead().c_str(), stdout);
    }
    int unreadable = 0;
    for (size_t i = 0; i < dates.size(); i++) {
        if (LoadPageOf(&dates[i]) == USERFILE_UNREADABLE) {
            AdminError("cannot read %s: its notes are not exported", FileName);
            unreadable = 1;
            continue;
        }
        const time_t stamp = StampOf(FileName);
        std::string stampLine;
        for (int slot = SLOT_COUNT - 1; slot >= 0; slot--) {
            std::string note = SlotNote(slot);
            if (note.empty()) {
                continue;
            }
            if (request->format == EXPORT_ICS) {
                WriteEvent(request, &event, &dates[i], HourOfSlot(slot), note, stamp,
                           &stampLine, &events);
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
    if (event != nullptr) {
        icalcomponent_free(event);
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
    if (AdminLogon(request.id) != ADMIN_OK) {
        return ADMIN_FAILED;
    }
    int result = ExportNotes(&request);
    AdminLogoff();
    return result;
}
