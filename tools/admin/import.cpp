// SPDX-License-Identifier: GPL-3.0-or-later
// import: the events of an iCalendar file as notes of one user, written
// into the user files as the planner writes them. Nothing already there is
// ever changed: an event that does not fit is reported and skipped.
#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pm/pm.h"
#include "shell/state.h"
#include "storage/folderlock.h"
#include "storage/fileio.h"
#include "storage/userfile.h"
#include "tools/admin/account.h"
#include "tools/admin/admin.h"
#include "tools/admin/dates.h"
#include "tools/admin/ics.h"
#include "tools/admin/page.h"

typedef struct _ImportRequest {
    const char* id;
    const char* path;
    int dryRun;
} ImportRequest;

/* An event that fits a slot of the planner. */
typedef struct _PlannedNote {
    size_t number; /* the event's place in the file, from 1 */
    int hasStart;
    struct tm start; /* local time, when hasStart is set */
    struct tm date;
    int hour;
    std::string text;
} PlannedNote;

static int ParseImport(int argc, char** argv, ImportRequest* request)
{
    *request = ImportRequest{nullptr, nullptr, 0};
    for (int i = 0; i < argc; i++) {
        const char* arg = argv[i];
        if (strcmp(arg, "--dry-run") == 0) {
            request->dryRun = 1;
        } else if (arg[0] == '-' && arg[1] != '\0') {
            return AdminUsageError("import: unknown option '%s'", arg);
        } else if (request->id == nullptr) {
            request->id = arg;
        } else if (request->path == nullptr) {
            request->path = arg;
        } else {
            return AdminUsageError("import: unexpected argument '%s'", arg);
        }
    }
    if (request->path == nullptr) {
        return AdminUsageError("import needs a user ID and a file");
    }
    return ADMIN_OK;
}

static int ReadWholeFile(const char* path, std::string* text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return -1;
    }
    std::ostringstream data;
    data << in.rdbuf();
    if (in.bad()) {
        return -1;
    }
    *text = data.str();
    return 0;
}

/* The local start time of an event: a date-time "YYYYMMDDTHHMMSS" of
   local (floating) time or of a named zone, taken as it stands, or one in
   UTC ending in "Z", converted to local time. null when it is no
   date-time: the reason goes to why. */
static const char* LocalStart(const IcsEvent& event, struct tm* start)
{
    if (event.start.empty()) {
        return "it has no start";
    }
    if (strcasestr(event.startParams.c_str(), "VALUE=DATE") != nullptr &&
        strcasestr(event.startParams.c_str(), "VALUE=DATE-TIME") == nullptr) {
        return "it lasts the whole day";
    }
    *start = {};
    int used = 0;
    if (sscanf(event.start.c_str(), "%4d%2d%2dT%2d%2d%2d%n", &start->tm_year, &start->tm_mon,
               &start->tm_mday, &start->tm_hour, &start->tm_min, &start->tm_sec, &used) != 6 ||
        used != 15 || (event.start.size() != 15 && event.start.substr(15) != "Z")) {
        return "its start is no date and time";
    }
    start->tm_year -= 1900;
    start->tm_mon -= 1;
    if (event.start.size() > 15) {
        time_t when = timegm(start);
        if (when == static_cast<time_t>(-1) || localtime_r(&when, start) == nullptr) {
            return "its start is no date and time";
        }
    }
    return nullptr;
}

/* Checks that the event fits a slot and fills the note; null, or why not. */
static const char* PlanNote(const IcsEvent& event, PlannedNote* note)
{
    struct tm& start = note->start;
    const char* why = LocalStart(event, &start);
    if (why != nullptr) {
        return why;
    }
    note->hasStart = 1;
    note->hour = start.tm_hour;
    if (!WindowDate(start.tm_year + 1900, start.tm_mon + 1, start.tm_mday, &note->date)) {
        return "its date lies outside 1995-2094";
    }
    if (start.tm_min != 0 || start.tm_sec != 0 || start.tm_hour < FIRST_HOUR || start.tm_hour > LAST_HOUR) {
        return "it does not start on the hour from 8:00 to 20:00";
    }
    note->text = event.summary;
    if (note->text.empty()) {
        return "it has no text";
    }
    if (note->text.size() > NOTE_MAX_BYTES) {
        return "its text is longer than a slot holds (127 bytes)";
    }
    for (unsigned char c : note->text) {
        if (c < 0x20 || c == 0x7F) {
            return "its text holds a line end or another control character";
        }
    }
    return nullptr;
}

/* The event by its place in the file and, when it has one, its start. */
static void Report(const ImportRequest* request, const PlannedNote& note, const char* why)
{
    if (!note.hasStart) {
        AdminError("%s: event %zu skipped: %s", request->path, note.number, why);
        return;
    }
    const struct tm& at = note.start;
    AdminError("%s: event %zu (%04d-%02d-%02d %02d:%02d) skipped: %s", request->path, note.number,
               at.tm_year + 1900, at.tm_mon + 1, at.tm_mday, at.tm_hour, at.tm_min, why);
}

/* Enters the notes of one date into its page and writes the page when it
   changed. Returns the number of skipped notes, or -1 when the page
   cannot be written. */
static int ImportDate(const ImportRequest* request, const std::vector<PlannedNote>& notes)
{
    if (LoadPageOf(&notes[0].date) == USERFILE_UNREADABLE) {
        AdminError("cannot read %s: nothing imported into it", FileName);
        return -1;
    }
    int skipped = 0;
    int changed = 0;
    for (const PlannedNote& note : notes) {
        const int slot = SlotOfHour(note.hour);
        if (SlotFilled(slot)) {
            if (SlotNote(slot) != note.text) {
                Report(request, note, "the slot holds another note");
                skipped++;
            }
            continue;
        }
        if (request->dryRun) {
            printf("add %04d-%02d-%02d %02d:00  %s\n", FullYear(&note.date), note.date.tm_mon + 1,
                   note.date.tm_mday, note.hour, note.text.c_str());
        }
        EnterNote(slot, note.text.c_str());
        changed = 1;
    }
    if (changed && !request->dryRun) {
        // A user registered by the planner has a folder; make sure of it.
        DosCreateDir(UserID, nullptr);
        if (WriteUserFile() != FILEIO_OK) {
            AdminError("cannot write %s: %s", FileName, strerror(errno));
            return -1;
        }
    }
    return skipped;
}

static int ImportEvents(const ImportRequest* request, const std::string& text)
{
    std::vector<IcsEvent> events = IcsReadEvents(text);
    std::map<long, std::vector<PlannedNote>> byDate;
    int skipped = 0;
    for (size_t i = 0; i < events.size(); i++) {
        PlannedNote note = {i + 1, 0, {}, {}, 0, ""};
        const char* why = PlanNote(events[i], &note);
        if (why != nullptr) {
            Report(request, note, why);
            skipped++;
            continue;
        }
        byDate[DateOrder(&note.date)].push_back(note);
    }
    for (const auto& date : byDate) {
        int result = ImportDate(request, date.second);
        if (result < 0) {
            return ADMIN_FAILED;
        }
        skipped += result;
    }
    return skipped == 0 ? ADMIN_OK : ADMIN_FAILED;
}

int AdminImport(int argc, char** argv)
{
    ImportRequest request;
    if (ParseImport(argc, argv, &request) != ADMIN_OK) {
        return ADMIN_USAGE;
    }
    // The planner writes the whole page of a day at its next save, so an
    // import while it runs in this folder could be overwritten.
    if (!request.dryRun && TryLockPlannerFolder() == 0) {
        AdminError("Vorlix to Do is running in this folder: quit it before importing");
        return ADMIN_FAILED;
    }
    std::string text;
    if (ReadWholeFile(request.path, &text) != 0) {
        AdminError("cannot read %s: %s", request.path, strerror(errno));
        return ADMIN_FAILED;
    }
    if (AdminLogon(request.id) != ADMIN_OK) {
        return ADMIN_FAILED;
    }
    int result = ImportEvents(&request, text);
    AdminLogoff();
    return result;
}
