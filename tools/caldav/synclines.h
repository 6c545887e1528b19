// SPDX-License-Identifier: GPL-3.0-or-later
// The form of the files a sync keeps in the user's folder (the state and
// the configuration): text lines of tab-separated fields, the first line
// naming the file and its version, the last one counting the lines
// before it, so that a file cut short at a line end is told from a whole
// one, and, in a file that carries one, a sum of them, so that a file
// changed in any byte is told from the one written. Every field has "%",
// tab, line ends and other control bytes written as "%XX", since hrefs,
// UIDs, tokens and URLs come from outside.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "storage/pages/files.h"

/* The sum of the text of a file before its end line, as its end line
   carries it. */
typedef std::string (*SyncSum)(const std::string& body);

/* The text of one file, line by line. */
class SyncLines {
public:
    /* sum: what the end line carries after the count, or null for none. */
    explicit SyncLines(const char* header, SyncSum sum = nullptr);
    /* One line of fields, each escaped. */
    void Add(std::initializer_list<std::string> fields);
    /* The text, with its end line. */
    std::string Text() const;

private:
    std::string text_;
    SyncSum sum_;
    long lines_ = 1;
};

/* Reads the text of a file: its first line one of headers, the version
   being 1 for headers[0], 2 for the next and so on; each line after it,
   split into its fields and unescaped, goes to readLine with the
   version, which returns 0 or -1 for a line it does not know. Files of
   version ended and later must end with the end line, and with sum's
   sum of the text before it when sum is given, from version summed on.
   what names the file in the reason ("sync state"). 0, or -1 and the
   reason in why when it is no whole file of this tool. */
int ReadSyncLines(const std::string& text, const char* what,
                  const std::vector<std::string>& headers, int ended,
                  const std::function<int(const std::vector<std::string>&, int)>& readLine,
                  std::string* why, SyncSum sum = nullptr, int summed = 0);

/* A whole decimal number: 0, or -1. */
int ReadSyncNumber(const std::string& text, long* value);

/* The text of the file at path, whose folder goes through via when via
   holds it: 1, 0 when there is no file (text then empty), or -1 with the
   reason in why. */
int ReadSyncFile(const std::string& path, Folder* via, std::string* text, std::string* why);
