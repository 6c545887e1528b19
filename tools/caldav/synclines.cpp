// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/caldav/synclines.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "storage/pages/files.h"

// Writes and reads line files whose fields are escaped, so that a tab or line end in the text
// always separates. SyncLines collects escaped lines and Text closes them with a count and, where
// asked for, a sum. ReadSyncLines goes the other way: it finds the version from the header, checks
// the end line and hands the other lines to the caller's readLine. ReadSyncFile fetches the text
// from disk beforehand and does not look at its form.
static std::string Escape(const std::string& field)
{
    std::string out;
    for (unsigned char c : field) {
        if (c <= 0x20 || c == '%' || c == 0x7F) {
            char code[4];
            snprintf(code, sizeof code, "%%%02X", c);
            out += code;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// On -1 out holds the part decoded so far.
static int Unescape(const std::string& field, std::string* out)
{
    out->clear();
    for (size_t i = 0; i < field.size(); i++) {
        if (field[i] != '%') {
            *out += field[i];
            continue;
        }
        char* end = nullptr;
        std::string code = field.substr(i + 1, 2);
        long value = strtol(code.c_str(), &end, 16);
        // An escape cut off by the end of the field, such as "%4", leaves fewer than two
        // characters and is refused.
        if (code.size() != 2 || *end != '\0') {
            return -1;
        }
        *out += static_cast<char>(value);
        i += 2;
    }
    return 0;
}

/* The fields of one line, unescaped. */
static int SplitFields(const std::string& line, std::vector<std::string>* fields)
{
    fields->clear();
    size_t at = 0;
    for (;;) {
        size_t tab = line.find('\t', at);
        std::string field;
        // Split first and unescaped after, so a tab inside a field, written "%09", does not divide
        // it. An empty line gives one empty field, so fields[0] exists whenever this succeeds.
        if (Unescape(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at),
                     &field) != 0) {
            return -1;
        }
        fields->push_back(field);
        if (tab == std::string::npos) {
            return 0;
        }
        at = tab + 1;
    }
}

SyncLines::SyncLines(const char* header, SyncSum sum) : text_(std::string(header) + "\n"), sum_(sum)
{
}

void SyncLines::Add(std::initializer_list<std::string> fields)
{
    const char* separator = "";
    for (const std::string& field : fields) {
        text_ += separator + Escape(field);
        separator = "\t";
    }
    text_ += "\n";
    lines_++;
}

std::string SyncLines::Text() const
{
    const std::string end = "end\t" + std::to_string(lines_);
    // The sum covers the text up to the end line but not the end line itself, the same stretch
    // that ReadSyncLines sums. After a header and two added lines the count is 3.
    return text_ + (sum_ != nullptr ? end + "\t" + sum_(text_) : end) + "\n";
}

int ReadSyncNumber(const std::string& text, long* value)
{
    char* end = nullptr;
    errno = 0;
    *value = strtol(text.c_str(), &end, 10);
    // strtol reports overflow through errno alone, so it is cleared first. Empty text needs its
    // own test, since there end already points at the closing zero.
    return text.empty() || *end != '\0' || errno != 0 ? -1 : 0;
}

int ReadSyncLines(const std::string& text, const char* what,
                  const std::vector<std::string>& headers, int ended,
                  const std::function<int(const std::vector<std::string>&, int)>& readLine,
                  std::string* why, SyncSum sum, int summed)
{
    size_t at = 0;
    long number = 0;
    int version = 0, whole = 0;
    std::vector<std::string> fields;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            *why = "it ends inside a line";
            return -1;
        }
        const std::string line = text.substr(at, end - at);
        const size_t lineStart = at;
        at = end + 1;
        number++;
        if (whole) {
            *why = "line " + std::to_string(number) + " follows its end";
            return -1;
        }
        if (number == 1) {
            for (size_t known = 0; known < headers.size() && version == 0; known++) {
                version = line == headers[known] ? static_cast<int>(known) + 1 : 0;
            }
            if (version == 0) {
                *why = std::string("it is no ") + what + " of vorlix-admin";
                return -1;
            }
            continue;
        }
        long count = 0;
        const int withSum = sum != nullptr && version >= summed;
        // An "end" line of another shape, or in a version before ended, is not taken as the end
        // and goes to readLine like any other.
        if (SplitFields(line, &fields) == 0 && version >= ended && fields[0] == "end" &&
            fields.size() == (withSum ? 3u : 2u) && ReadSyncNumber(fields[1], &count) == 0) {
            // number already includes the end line: after a header and two lines it is 4, and the
            // count must be 3.
            if (count != number - 1) {
                *why = "its end line counts " + std::to_string(count) + " lines, not " +
                       std::to_string(number - 1);
                return -1;
            }
            if (withSum && fields[2] != sum(text.substr(0, lineStart))) {
                *why = "its checksum does not match its lines: it was changed since it was "
                       "written";
                return -1;
            }
            whole = 1;
            continue;
        }
        if (SplitFields(line, &fields) != 0 || readLine(fields, version) != 0) {
            *why = "line " + std::to_string(number) + " is not as vorlix-admin writes it";
            return -1;
        }
    }
    if (number == 0) {
        *why = "it is empty";
        return -1;
    }
    // Versions before ended have no end line, so a cut at a line end goes unnoticed in them.
    if (version >= ended && !whole) {
        *why = "it is cut short: its end line is missing";
        return -1;
    }
    return 0;
}

int ReadSyncFile(const std::string& path, Folder* via, std::string* text, std::string* why)
{
    text->clear();
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) {
            return 0;
        }
        *why = strerror(errno);
        return -1;
    }
    // The extra byte keeps the buffer from being empty when the file is.
    std::vector<unsigned char> data(static_cast<size_t>(info.st_size) + 1);
    size_t got = 0;
    if (ReadSmallFile(path.c_str(), data.data(), data.size(), &got, via) != FILEIO_OK) {
        *why = strerror(errno);
        return -1;
    }
    // Takes just the bytes read, without the zeros that fill the rest of the buffer. An empty file
    // gives 1 with empty text, unlike a missing one, which gives 0.
    text->assign(data.begin(), data.begin() + static_cast<long>(got));
    return 1;
}
