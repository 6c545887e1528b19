// SPDX-License-Identifier: GPL-3.0-or-later
// The names of a user's page files: "<ID>/<first character of the ID><month
// 00-11><day><year, two digits>.dat", relative to the planner folder, and
// of the record of the date's events, the same name ending in ".evt".
#pragma once

#include <cstddef>
#include <ctime>

/* Room for the longest page path (an eight-byte ID, "/", a first character
   of up to four bytes, six digits and ".dat") and its zero. */
#define PAGE_PATH_SIZE 40

/* The path of the page of id for date (tm_mon 0-11, tm_mday, a two-digit
   tm_year) into path. 0, or -1 when it does not fit. */
int FormatPagePath(const char* id, const struct tm* date, char* path, size_t size);

/* The same for the record of the date's events. */
int FormatPageEventsPath(const char* id, const struct tm* date, char* path, size_t size);

/* The two-digit month (00-11 for a page), day and year of name when it has
   the shape of a page file name of id (the first character of the ID, six
   digits, ".dat"): 1 and fields filled, else 0. */
int PageNameFields(const char* id, const char* name, int fields[3]);

/* 1 when name is the name of a page file of id: of that shape, with a
   month 00-11 and a day 01-31. */
int IsPageFileName(const char* id, const char* name);

/* The same fields of name when it has the shape of the name of a record
   of events of id. */
int PageEventsNameFields(const char* id, const char* name, int fields[3]);

/* 1 when name is the name of a record of events of id, for a date as a
   page file's name has it. */
int IsPageEventsFileName(const char* id, const char* name);

/* 1 when name is a file that the programs write in the user folder of id:
   a page file, the conflict record, the sync's state and settings. */
int IsUserFolderFileName(const char* id, const char* name);
