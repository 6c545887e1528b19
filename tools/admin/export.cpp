// SPDX-License-Identifier: GPL-3.0-or-later
// export: the filled slots of one user in date and hour order, as one
// iCalendar calendar or as text lines.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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
#include "tools/admin/page.h"

/* An export that reads more files than this shows its progress on a
   terminal. */
#define PROGRESS_FROM 300
#define PROGRESS_STEP 100

#define ICS_PRODID "-//Vorlix to Do//vorlix-admin//EN"
#define ICS_UID_DOMAIN "vorlix-admin.invalid"

typedef enum _ExportFormat { EXPORT_ICS, EXPORT_TEXT } ExportFormat;

typedef struct _ExportRequest {
    const char* id;
    long from; /* DateOrder of the first date, 0 for none */
    long to;   /* DateOrder of the last date, 0 for none */
    ExportFormat format;
} ExportRequest;

static int ParseExport(int argc, char** argv, ExportRequest* request)
{
    *request = ExportRequest{nullptr, 0, 0, EXPORT_ICS};
    for (int i = 0; i < argc; i++) {
        const char* arg = argv[i];
        if (strcmp(arg, "--from") == 0 || strcmp(arg, "--to") == 0) {
            struct tm date;
            if (i + 1 == argc) {
                return AdminUsageError("%s needs a date MM/DD/YY", arg);
            }
            if (!ReadWindowDate(argv[++i], &date)) {
                return AdminUsageError("%s: no date MM/DD/YY of 1995-2094: '%s'", arg, argv[i]);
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

/* The lower-case hexadecimal digits of the ID's bytes: a UID part that
   is the same for every export and needs no escaping. */
static std::string HexId(const char* id)
{
    std::string hex;
    for (const char* c = id; *c != '\0'; c++) {
        char digits[3];
        snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(*c));
        hex += digits;
    }
    return hex;
}

/* DTSTAMP: when the user file was last written, in UTC; that is when the
   note was last revised. */
static std::string StampOf(const char* path)
{
    struct stat info;
    time_t when = stat(path, &info) == 0 ? info.st_mtime : 0;
    struct tm utc;
    char text[32];
    gmtime_r(&when, &utc);
    strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

static void WriteEvent(const struct tm* date, int hour, const std::string& note, const std::string& stamp)
{
    char day[32];
    snprintf(day, sizeof day, "%04d%02d%02d", FullYear(date), date->tm_mon + 1, date->tm_mday);
    char start[48], end[48];
    snprintf(start, sizeof start, "%sT%02d0000", day, hour);
    snprintf(end, sizeof end, "%sT%02d0000", day, hour + 1);
    std::string event = "BEGIN:VEVENT\r\n";
    event += IcsFoldLine("UID:" + std::string(start) + "-" + HexId(UserID) + "@" ICS_UID_DOMAIN);
    event += IcsFoldLine("DTSTAMP:" + stamp);
    event += IcsFoldLine(std::string("DTSTART:") + start);
    event += IcsFoldLine(std::string("DTEND:") + end);
    event += IcsFoldLine("SUMMARY:" + IcsEscapeText(note));
    event += "END:VEVENT\r\n";
    fputs(event.c_str(), stdout);
}

static void WriteTextLine(const struct tm* date, int hour, const std::string& note)
{
    printf("%04d-%02d-%02d %02d:00  %s\n", FullYear(date), date->tm_mon + 1, date->tm_mday, hour,
           note.c_str());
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
    if (request->format == EXPORT_ICS) {
        fputs("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:" ICS_PRODID "\r\nCALSCALE:GREGORIAN\r\n", stdout);
    }
    int unreadable = 0;
    for (size_t i = 0; i < dates.size(); i++) {
        if (LoadPageOf(&dates[i]) == USERFILE_UNREADABLE) {
            AdminError("cannot read %s: its notes are not exported", FileName);
            unreadable = 1;
            continue;
        }
        const std::string stamp = request->format == EXPORT_ICS ? StampOf(FileName) : "";
        for (int slot = SLOT_COUNT - 1; slot >= 0; slot--) {
            std::string note = SlotNote(slot);
            if (note.empty()) {
                continue;
            }
            if (request->format == EXPORT_ICS) {
                WriteEvent(&dates[i], HourOfSlot(slot), note, stamp);
            } else {
                WriteTextLine(&dates[i], HourOfSlot(slot), note);
            }
        }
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
    if (AdminLogon(request.id) != ADMIN_OK) {
        return ADMIN_FAILED;
    }
    int result = ExportNotes(&request);
    AdminLogoff();
    return result;
}
