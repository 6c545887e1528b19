// SPDX-License-Identifier: GPL-3.0-or-later
// The sync configuration file, in the form of synclines.h:
//   vorlix-admin sync configuration 1
//   url     URL
//   alarm   MINUTES, or "none"
//   cacert  FILE, empty for the system's CAs
//   from    "days" and the days from today, or "date" and YYYYMMDD
//   to      the same
//   end     LINES
#include "tools/caldav/syncconfig.h"

#include <ctime>
#include <vector>

#include "storage/pages/files.h"
#include "storage/pages/foldernames.h"
#include "tools/caldav/synclines.h"
#include "tools/ical/ics.h"

// Turns a SyncConfig into lines of text and back, and keeps that text in a file under the page
// store's id. Reading starts from the defaults, then ReadSyncLines hands the fields of a line to
// ReadLine, which sets the one member the line names and leaves days to ReadDay. A member that no
// line sets therefore holds its default. SyncConfigText and ReadLine must agree on keys and field
// counts, so a change to one needs the same in the other.
#define CONFIG_HEADER "vorlix-admin sync configuration 1"

SyncConfig SyncConfigDefault(void)
{
    return SyncConfig{"", NOTE_NO_ALARM, "", {1, -SYNC_DAYS_BACK}, {1, SYNC_DAYS_AHEAD}};
}

std::string SyncConfigPath(const PageStore* pages)
{
    return pages->id + "/" SYNC_CONFIG_NAME;
}

static const char* DayKind(const DayRef* day)
{
    return day->fromToday ? "days" : "date";
}

std::string SyncConfigText(const SyncConfig* config)
{
    SyncLines lines(CONFIG_HEADER);
    lines.Add({"url", config->url});
    // The absence of an alarm is written as a word, since ReadLine takes only numbers from 0 to
    // ALARM_MAX.
    lines.Add({"alarm", config->alarm == NOTE_NO_ALARM ? "none" : std::to_string(config->alarm)});
    lines.Add({"cacert", config->cacert});
    lines.Add({"from", DayKind(&config->from), std::to_string(config->from.value)});
    lines.Add({"to", DayKind(&config->to), std::to_string(config->to.value)});
    return lines.Text();
}

/* "days N" within the window's length, or "date YYYYMMDD" of the window. */
static int ReadDay(const std::string& kind, const std::string& value, DayRef* day)
{
    struct tm date;
    // The value is stored before it is checked, so after -1 the day may hold a refused number and
    // must not be used.
    if (ReadSyncNumber(value, &day->value) != 0) {
        return -1;
    }
    day->fromToday = kind == "days";
    if (day->fromToday) {
        return day->value >= -DAY_REF_MAX_DAYS && day->value <= DAY_REF_MAX_DAYS ? 0 : -1;
    }
    const long order = day->value;
    // The number is split by its decimal digits: 20240315 gives 2024, then 202403 % 100 = 3, then
    // 15. Any kind but "days" and "date" fails here. The filled date is not needed, only whether
    // WindowDate takes it.
    return kind == "date" &&
                   WindowDate(static_cast<int>(order / 10000), static_cast<int>(order / 100 % 100),
                              static_cast<int>(order % 100), &date)
               ? 0
               : -1;
}

static int ReadLine(const std::vector<std::string>& f, SyncConfig* config)
{
    long alarm;
    if (f[0] == "url" && f.size() == 2) {
        config->url = f[1];
        return 0;
    }
    if (f[0] == "alarm" && f.size() == 2) {
        if (f[1] == "none") {
            config->alarm = NOTE_NO_ALARM;
            return 0;
        }
        // The range is checked on the long, before the cast to int could cut it.
        if (ReadSyncNumber(f[1], &alarm) != 0 || alarm < 0 || alarm > ALARM_MAX) {
            return -1;
        }
        config->alarm = static_cast<int>(alarm);
        return 0;
    }
    // A relative path would depend on the folder the program is started in; it matches no branch
    // and ends at the -1 below.
    if (f[0] == "cacert" && f.size() == 2 && (f[1].empty() || f[1][0] == '/')) {
        config->cacert = f[1];
        return 0;
    }
    if ((f[0] == "from" || f[0] == "to") && f.size() == 3) {
        return ReadDay(f[1], f[2], f[0] == "from" ? &config->from : &config->to);
    }
    return -1;
}

int ParseSyncConfig(const std::string& text, SyncConfig* config, std::string* why)
{
    *config = SyncConfigDefault();
    return ReadSyncLines(
        text, "sync configuration", {CONFIG_HEADER}, 1,
        [config](const std::vector<std::string>& fields, int) { return ReadLine(fields, config); },
        why);
}

int ReadSyncConfig(PageStore* pages, SyncConfig* config, std::string* why)
{
    *config = SyncConfigDefault();
    std::string text;
    const int found = ReadSyncFile(SyncConfigPath(pages), &pages->folder, &text, why);
    // A result of 0 or less from ReadSyncFile is passed on with config at its defaults. A text
    // that was read gives 1 when it parses, else -1, and config may then be filled in part.
    return found <= 0 ? found : ParseSyncConfig(text, config, why) == 0 ? 1 : -1;
}

int WriteSyncConfig(PageStore* pages, const SyncConfig* config)
{
    const std::string text = SyncConfigText(config);
    return WriteFileAtomic(SyncConfigPath(pages).c_str(), text.data(), text.size(), &pages->folder);
}
