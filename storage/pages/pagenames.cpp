// SPDX-License-Identifier: GPL-3.0-or-later
// The names of a user's page files.
#include "storage/pages/pagenames.h"

#include <cstdio>
#include <cstring>

#include "storage/pages/foldernames.h"
#include "storage/pages/utf8.h"

/* A user ID holds at most eight bytes. */
#define ID_MAX 8

/* The bytes of the UTF-8 character that id begins with, so a file name
   never holds half a character. */
static size_t FirstCharLength(const char* id)
{
    return Utf8CharLength(id, strnlen(id, ID_MAX));
}

/* The path of a file of id for date, ending in suffix. */
static int FormatDatePath(const char* id, const struct tm* date, const char* suffix, char* path,
                          size_t size)
{
    if (path == nullptr || id == nullptr || date == nullptr) {
        return -1;
    }
    int len = snprintf(path, size, "%s/%.*s%.2d%.2d%.2d%s", id,
                       static_cast<int>(FirstCharLength(id)), id, date->tm_mon, date->tm_mday,
                       date->tm_year, suffix);
    return len < 0 || static_cast<size_t>(len) >= size ? -1 : 0;
}

int FormatPagePath(const char* id, const struct tm* date, char* path, size_t size)
{
    return FormatDatePath(id, date, USERFILE_SUFFIX, path, size);
}

int FormatPageEventsPath(const char* id, const struct tm* date, char* path, size_t size)
{
    return FormatDatePath(id, date, PAGE_EVENTS_SUFFIX, path, size);
}

/* The month, day and year of name when it is the name of a file of id
   for a date, ending in suffix: 1 and fields filled, else 0. */
static int DateNameFields(const char* id, const char* name, const char* suffix, int fields[3])
{
    if (id == nullptr || name == nullptr) {
        return 0;
    }
    const size_t first = FirstCharLength(id);
    if (first == 0 || strncmp(name, id, first) != 0) {
        return 0;
    }
    const char* digits = name + first;
    for (int i = 0; i < 6; i++) {
        if (digits[i] < '0' || digits[i] > '9') {
            return 0;
        }
    }
    if (strcmp(digits + 6, suffix) != 0) {
        return 0;
    }
    for (int i = 0; i < 3; i++) {
        fields[i] = (digits[2 * i] - '0') * 10 + digits[2 * i + 1] - '0';
    }
    return 1;
}

int PageNameFields(const char* id, const char* name, int fields[3])
{
    return DateNameFields(id, name, USERFILE_SUFFIX, fields);
}

int IsPageFileName(const char* id, const char* name)
{
    int fields[3];
    return PageNameFields(id, name, fields) && fields[0] <= 11 && fields[1] >= 1 && fields[1] <= 31;
}

int PageEventsNameFields(const char* id, const char* name, int fields[3])
{
    return DateNameFields(id, name, PAGE_EVENTS_SUFFIX, fields);
}

int IsPageEventsFileName(const char* id, const char* name)
{
    int fields[3];
    return PageEventsNameFields(id, name, fields) && fields[0] <= 11 && fields[1] >= 1 &&
           fields[1] <= 31;
}

int IsUserFolderFileName(const char* id, const char* name)
{
    return IsPageFileName(id, name) || IsPageEventsFileName(id, name) ||
           strcmp(name, PAGE_CONFLICTS_NAME) == 0 || strcmp(name, SYNC_STATE_NAME) == 0 ||
           strcmp(name, SYNC_CONFIG_NAME) == 0;
}
