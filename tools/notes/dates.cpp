// SPDX-License-Identifier: GPL-3.0-or-later
// Window dates and the names of user files.
#include "tools/notes/dates.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "calendar/calendar.h"
#include "state/state.h"
#include "storage/userfile.h"

/* The digits and suffix behind the first character of a user file name. */
#define NAME_TAIL "MMDDYY.dat"
#define NAME_TAIL_SIZE (sizeof NAME_TAIL - 1)

int ReadWindowDate(const char* text, struct tm* date)
{
    // The planner's own parse sets the date only when it accepts the
    // text, so a record with day 0, which no accepted text gives, shows
    // whether it did. The parse splits its text, so it gets a copy.
    char copy[32];
    if (text == nullptr || date == nullptr || strlen(text) >= sizeof copy) {
        return 0;
    }
    strcpy(copy, text);
    struct tm* saved = ltime;
    int savedCentury = Is2000;
    struct tm parsed = {};
    ltime = &parsed;
    ChangeDate(copy, 0);
    ltime = saved;
    Is2000 = savedCentury;
    if (parsed.tm_mday == 0) {
        return 0;
    }
    *date = parsed;
    return 1;
}

int DateAfter(const struct tm* date, int count, struct tm* next)
{
    // Days are counted in UTC, where every day has 24 hours.
    struct tm day = {};
    day.tm_year = FullYear(date) - 1900;
    day.tm_mon = date->tm_mon;
    day.tm_mday = date->tm_mday + count;
    day.tm_hour = 12;
    time_t when = timegm(&day);
    struct tm utc;
    if (when == static_cast<time_t>(-1) || gmtime_r(&when, &utc) == nullptr) {
        return 0;
    }
    return WindowDate(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, next);
}

int WindowToday(struct tm* date)
{
    time_t now = time(nullptr);
    struct tm local;
    return localtime_r(&now, &local) != nullptr &&
           WindowDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, date);
}

int WindowDate(int year, int month, int day, struct tm* date)
{
    if (year < 1900 + StartYear || year > 2000 + StartYear - 1) {
        return 0;
    }
    char text[32];
    snprintf(text, sizeof text, "%d/%d/%d", month, day, year % 100);
    return ReadWindowDate(text, date);
}

int FullYear(const struct tm* date)
{
    return date->tm_year >= StartYear ? 1900 + date->tm_year : 2000 + date->tm_year;
}

long DateOrder(const struct tm* date)
{
    return FullYear(date) * 10000L + (date->tm_mon + 1) * 100L + date->tm_mday;
}

struct tm DateOfOrder(long order)
{
    struct tm date = {};
    WindowDate(static_cast<int>(order / 10000), static_cast<int>(order / 100 % 100),
               static_cast<int>(order % 100), &date);
    return date;
}

/* The date whose user file of UserID is called name, if it is one. */
static int UserFileDate(const std::string& name, struct tm* date)
{
    if (name.size() <= NAME_TAIL_SIZE) {
        return 0;
    }
    const char* tail = name.c_str() + name.size() - NAME_TAIL_SIZE;
    int mon, mday, year;
    char rest[8];
    if (sscanf(tail, "%2d%2d%2d%7s", &mon, &mday, &year, rest) != 4 ||
        strspn(tail, "0123456789") != 6 || strcmp(rest, ".dat") != 0) {
        return 0;
    }
    char text[32];
    snprintf(text, sizeof text, "%d/%d/%d", mon + 1, mday, year);
    if (!ReadWindowDate(text, date)) {
        return 0;
    }
    // The name must be exactly the one the planner gives that date's file.
    struct tm* saved = ltime;
    ltime = date;
    char path[USERFILE_PATH_SIZE];
    int formatted = FormatUserFileName(path, sizeof path);
    ltime = saved;
    return formatted == 0 && std::string(UserID) + "/" + name == path;
}

int ListUserFolder(std::vector<FolderEntry>* entries)
{
    std::error_code error;
    std::filesystem::directory_iterator folder(UserID, error);
    if (error) {
        errno = error.value();
        return -1;
    }
    entries->clear();
    for (const auto& item : folder) {
        FolderEntry entry = {item.path().filename().string(), 0, {}};
        // Whatever stands under a user file's name is the file of that date,
        // so that what cannot be read is reported, not passed over.
        entry.isUserFile = UserFileDate(entry.name, &entry.date);
        entries->push_back(entry);
    }
    std::sort(entries->begin(), entries->end(), [](const FolderEntry& a, const FolderEntry& b) {
        if (a.isUserFile != b.isUserFile) {
            return a.isUserFile > b.isUserFile;
        }
        if (a.isUserFile) {
            return DateOrder(&a.date) < DateOrder(&b.date);
        }
        return a.name < b.name;
    });
    return 0;
}
