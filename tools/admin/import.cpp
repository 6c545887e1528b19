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

/* Interim: the former reader, until import goes through libical. */
#include <algorithm>
typedef struct _IcsEvent {
    std::string start;       /* the value of DTSTART */
    std::string startParams; /* its parameters, ";VALUE=DATE" for example */
    std::string summary;     /* unescaped */
} IcsEvent;
static std::string IcsUnescapeText(const std::string& value)
{
    std::string out;
    for (size_t i = 0; i < value.size(); i++) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        char next = value[++i];
        out += next == 'n' || next == 'N' ? '\n' : next;
    }
    return out;
}

static std::vector<std::string> IcsUnfold(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!lines.empty() && !line.empty() && (line[0] == ' ' || line[0] == '\t')) {
            lines.back() += line.substr(1);
        } else {
            lines.push_back(line);
        }
        at = end + 1;
    }
    return lines;
}

static int SplitLine(const std::string& line, std::string* name, std::string* params, std::string* value)
{
    size_t colon = std::string::npos;
    int quoted = 0;
    for (size_t i = 0; i < line.size(); i++) {
        if (line[i] == '"') {
            quoted = !quoted;
        } else if (line[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon == std::string::npos) {
        return 0;
    }
    size_t nameEnd = std::min(line.find(';'), colon);
    *name = line.substr(0, nameEnd);
    for (char& c : *name) {
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    *params = line.substr(nameEnd, colon - nameEnd);
    *value = line.substr(colon + 1);
    return 1;
}

static std::vector<IcsEvent> IcsReadEvents(const std::string& text)
{
    std::vector<IcsEvent> events;
    std::vector<std::string> lines = IcsUnfold(text);
    int depth = 0; /* components open inside the current event */
    int inEvent = 0;
    IcsEvent event;
    for (const std::string& line : lines) {
        std::string name, params, value;
        if (!SplitLine(line, &name, &params, &value)) {
            continue;
        }
        if (name == "BEGIN" && inEvent) {
            depth++;
        } else if (name == "BEGIN" && strcasecmp(value.c_str(), "VEVENT") == 0) {
            inEvent = 1;
            depth = 0;
            event = IcsEvent{};
        } else if (name == "END" && inEvent && depth > 0) {
            depth--;
        } else if (name == "END" && inEvent) {
            events.push_back(event);
            inEvent = 0;
        } else if (inEvent && depth == 0 && name == "DTSTART") {
            event.start = value;
            event.startParams = params;
        } else if (inEvent && depth == 0 && name == "SUMMARY") {
            event.summary = IcsUnescapeText(value);
        }
    }
    return events;
}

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
    LoadPageOf(&notes[0].date);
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
    if (fflush(stdout) != 0) {
        AdminError("cannot write to standard output: %s", strerror(errno));
        return ADMIN_FAILED;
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
