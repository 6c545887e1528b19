// SPDX-License-Identifier: GPL-3.0-or-later
// Window dates and the names of user files.
#include "tools/notes/dates.h"

#include <dirent.h>

#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "calendar/calendar.h"
#include "storage/pages/utf8.h"
#include "storage/pages/pagenames.h"

// Reads dates from typed text, options, numbers and file names, does arithmetic on them, and lists
// a user's folder with its dated files in order. The readers all end in ReadWindowDate, where the
// planner's own parser decides whether a date exists. Dates lie in a window of one hundred years
// starting at 1900 + StartYear, so two digits of a year name exactly one year, which FullYear
// restores. DateOrder turns a date into one number for comparing, and DateOfOrder turns it back.
int ReadWindowDate(const char* text, struct tm* date)
{
    // The planner's own parse splits its text, so it gets a copy.
    char copy[32];
    if (text == nullptr || date == nullptr || strlen(text) >= sizeof copy) {
        return 0;
    }
    strcpy(copy, text);
    struct tm parsed = {};
    if (!ReadTypedDate(copy, &parsed)) {
        return 0;
    }
    *date = parsed;
    return 1;
}

/* Digits alone, count of them, from text: their value, or -1. */
static int Digits(const char* text, size_t count)
{
    int value = 0;
    // The terminating null is no digit, so a text shorter than count gives -1 before anything past
    // its end is read.
    for (size_t i = 0; i < count; i++) {
        if (text[i] < '0' || text[i] > '9') {
            return -1;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

int ReadOptionDate(const char* text, struct tm* date)
{
    if (text == nullptr) {
        return 0;
    }
    const size_t length = strlen(text);
    // The length is tested first, so the fixed positions exist. A text of this shape is decided
    // here: "2024-02-xx" fails without being tried as another form.
    if (length == 10 && text[4] == '-' && text[7] == '-') {
        const int year = Digits(text, 4), month = Digits(text + 5, 2), day = Digits(text + 8, 2);
        return year >= 0 && month >= 0 && day >= 0 && WindowDate(year, month, day, date);
    }
    // MM/DD/YYYY: the year of four digits after the second slash.
    const char* slash = strchr(text, '/');
    const char* year = slash != nullptr ? strchr(slash + 1, '/') : nullptr;
    if (year != nullptr && strlen(year + 1) == 4) {
        const int full = Digits(year + 1, 4);
        struct tm parsed;
        // The -1 of Digits falls below the window too. The limit on the prefix keeps it, with two
        // digits of year, within shortForm.
        if (full < 1900 + StartYear || full > 2000 + StartYear - 1 || year - text >= 16) {
            return 0;
        }
        char shortForm[32];
        // The prefix keeps its second slash: "3/5/2024" becomes "3/5/24". FullYear must then give
        // back the four digits typed.
        snprintf(shortForm, sizeof shortForm, "%.*s%02d", static_cast<int>(year + 1 - text), text,
                 full % 100);
        if (!ReadWindowDate(shortForm, &parsed) || FullYear(&parsed) != full) {
            return 0;
        }
        *date = parsed;
        return 1;
    }
    return ReadWindowDate(text, date);
}

int DateAfter(const struct tm* date, int count, struct tm* next)
{
    // Days are counted in UTC, where every day has 24 hours.
    struct tm day = {};
    // timegm needs the real year, and it carries a day beyond the month's end: January 31 and a
    // count of 1 make January 32, which comes back as February 1.
    day.tm_year = FullYear(date) - 1900;
    day.tm_mon = date->tm_mon;
    day.tm_mday = date->tm_mday + count;
    day.tm_hour = 12;
    time_t when = timegm(&day);
    struct tm utc;
    // At noon no real day gives -1, so that value can only mean failure.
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
    // The year goes in without padding: March 7, 2005 is written "3/7/5".
    snprintf(text, sizeof text, "%d/%d/%d", month, day, year % 100);
    return ReadWindowDate(text, date);
}

int FullYear(const struct tm* date)
{
    // Were StartYear 70, a tm_year of 70 would be 1970 and one of 69 would be 2069.
    return date->tm_year >= StartYear ? 1900 + date->tm_year : 2000 + date->tm_year;
}

long DateOrder(const struct tm* date)
{
    // March 5, 2024 gives 20240305, so comparing the numbers compares the dates.
    return FullYear(date) * 10000L + (date->tm_mon + 1) * 100L + date->tm_mday;
}

struct tm DateOfOrder(long order)
{
    struct tm date = {};
    // An order that names no window date leaves the result all zeros.
    WindowDate(static_cast<int>(order / 10000), static_cast<int>(order / 100 % 100),
               static_cast<int>(order % 100), &date);
    return date;
}

long DayRefOrder(const DayRef* day, long today)
{
    if (!day->fromToday) {
        return day->value;
    }
    const struct tm date = DateOfOrder(today);
    struct tm next;
    if (DateAfter(&date, static_cast<int>(day->value), &next)) {
        return DateOrder(&next);
    }
    // A count that leads out of the window stops at its first or last day, by the sign of the
    // count.
    return day->value < 0 ? (1900 + StartYear) * 10000L + 101
                          : (2000 + StartYear - 1) * 10000L + 1231;
}

/* The date whose file of id is called name, if it is one, by fields,
   which reads the fields of such a name. */
static int FileDate(const char* id, const std::string& name,
                    int (*fields)(const char* id, const char* name, int fields[3]), struct tm* date)
{
    int field[3];
    if (!fields(id, name.c_str(), field)) {
        return 0;
    }
    // The planner's own reading of the date decides whether it is one.
    char text[16];
    char* at = text;
    // The month field counts from 0: fields 2, 5, 24 become "3/5/24".
    const int values[3] = {field[0] + 1, field[1], field[2]};
    for (int i = 0; i < 3; i++) {
        if (values[i] >= 10) {
            *at++ = static_cast<char>('0' + values[i] / 10);
        }
        *at++ = static_cast<char>('0' + values[i] % 10);
        *at++ = i < 2 ? '/' : '\0';
    }
    return ReadWindowDate(text, date);
}

int ListUserFolder(const char* id, std::vector<FolderEntry>* entries)
{
    DIR* folder = opendir(id);
    if (folder == nullptr) {
        return -1;
    }
    entries->clear();
    errno = 0;
    while (const struct dirent* item = readdir(folder)) {
        if (strcmp(item->d_name, ".") == 0 || strcmp(item->d_name, "..") == 0) {
            continue;
        }
        FolderEntry entry = {item->d_name, 0, 0, {}};
        // Whatever stands under a user file's name is the file of that date,
        // so that what cannot be read is reported, not passed over.
        entry.isUserFile = FileDate(id, entry.name, PageNameFields, &entry.date);
        entry.isEventsFile = !entry.isUserFile &&
                             FileDate(id, entry.name, PageEventsNameFields, &entry.date);
        entries->push_back(std::move(entry));
    }
    const int failed = errno != 0;
    // closedir may change errno, so the caller's reason is kept across it.
    const int saved = errno;
    closedir(folder);
    if (failed) {
        errno = saved;
        return -1;
    }
    // The user files by date, each date computed once, then the rest.
    std::vector<std::pair<long, size_t>> order(entries->size());
    for (size_t i = 0; i < entries->size(); i++) {
        const FolderEntry& entry = (*entries)[i];
        order[i] = {entry.isUserFile ? DateOrder(&entry.date) : 0, i};
    }
    // Positions are sorted, not entries, because the comparison reads the entries in place; they
    // are moved only once the order is settled.
    std::sort(order.begin(), order.end(),
              [entries](const std::pair<long, size_t>& a, const std::pair<long, size_t>& b) {
                  const FolderEntry& x = (*entries)[a.second];
                  const FolderEntry& y = (*entries)[b.second];
                  if (x.isUserFile != y.isUserFile) {
                      return x.isUserFile > y.isUserFile;
                  }
                  if (x.isUserFile) {
                      return a.first < b.first;
                  }
                  return x.name < y.name;
              });
    std::vector<FolderEntry> sorted;
    sorted.reserve(entries->size());
    for (const auto& key : order) {
        sorted.push_back(std::move((*entries)[key.second]));
    }
    entries->swap(sorted);
    return 0;
}
