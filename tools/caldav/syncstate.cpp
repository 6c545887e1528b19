// SPDX-License-Identifier: GPL-3.0-or-later
// The sync state file: text lines of tab-separated fields,
//   vorlix-admin sync state 2
//   url     URL
//   token   TOKEN  FROM  TO
//   slot    KEY  HREF  UID  ETAG  DIGEST  ALARM  PENDING  TOSERVER
//   kept    HREF  ETAG  DATE  DIGEST
//   end     LINES
// every field with "%", tab, line ends and other control bytes written as
// "%XX", since hrefs, UIDs and tokens come from the server. LINES counts
// the lines before the last. A file of version 1 (slot lines without the
// pending text, kept lines without the digest, no end line) is still read.
#include "tools/caldav/syncstate.h"

#include <sodium.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/notes/page.h"
#include "storage/pages/files.h"
#include "tools/notes/dates.h"
#include "tools/notes/notetext.h"

#define STATE_HEADER "vorlix-admin sync state 2"
#define STATE_HEADER_1 "vorlix-admin sync state 1"

/* Bytes of a text's digest: enough that two texts never meet by chance. */
#define DIGEST_BYTES 16

std::string SyncDigest(const std::string& text)
{
    unsigned char digest[DIGEST_BYTES];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(text.data()),
                       text.size(), nullptr, 0);
    char hex[2 * DIGEST_BYTES + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

std::string SyncNoteDigest(const std::string& note)
{
    return SyncDigest(NoteAsRead(note));
}

std::string SyncStatePath(const PageStore* pages)
{
    return pages->id + "/" SYNC_STATE_NAME;
}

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

/* A whole decimal number. */
static int ReadNumber(const std::string& text, long* value)
{
    char* end = nullptr;
    errno = 0;
    *value = strtol(text.c_str(), &end, 10);
    return text.empty() || *end != '\0' || errno != 0 ? -1 : 0;
}

/* A slot of the page on a date of the window: a damaged file must not
   name another. */
static int ValidKey(long key)
{
    struct tm date;
    const long order = SlotKeyDate(key);
    return SlotKeyHour(key) >= PAGE_FIRST_HOUR && SlotKeyHour(key) <= PAGE_LAST_HOUR &&
           WindowDate(static_cast<int>(order / 10000), static_cast<int>(order / 100 % 100),
                      static_cast<int>(order % 100), &date);
}

static int ReadLine(const std::vector<std::string>& f, int version, SyncState* state)
{
    if (f[0] == "url" && f.size() == 2) {
        state->url = f[1];
        return 0;
    }
    if (f[0] == "token" && f.size() == 4) {
        state->token = f[1];
        return ReadNumber(f[2], &state->from) != 0 || ReadNumber(f[3], &state->to) != 0 ? -1 : 0;
    }
    long key, alarm, date, toServer = 0;
    if (f[0] == "slot" && f.size() == (version == 1 ? 7u : 9u) && ReadNumber(f[1], &key) == 0 &&
        ValidKey(key) && ReadNumber(f[6], &alarm) == 0 &&
        (version == 1 || ReadNumber(f[8], &toServer) == 0)) {
        state->slots[key] = SyncBinding{f[2],
                                        f[3],
                                        f[4],
                                        f[5],
                                        static_cast<int>(alarm),
                                        version == 1 ? "" : f[7],
                                        static_cast<int>(toServer)};
        return 0;
    }
    if (f[0] == "kept" && f.size() == (version == 1 ? 4u : 5u) && ReadNumber(f[3], &date) == 0) {
        state->kept[f[1]] = SyncKept{f[2], date, version == 1 ? "" : f[4]};
        return 0;
    }
    return -1;
}

int ParseSyncState(const std::string& text, SyncState* state, std::string* why)
{
    *state = SyncState{"", "", 0, 0, {}, {}};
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
        at = end + 1;
        number++;
        if (whole) {
            *why = "line " + std::to_string(number) + " follows its end";
            return -1;
        }
        if (number == 1) {
            version = line == STATE_HEADER ? 2 : line == STATE_HEADER_1 ? 1 : 0;
            if (version == 0) {
                *why = "it is no sync state of vorlix-admin";
                return -1;
            }
            continue;
        }
        long count = 0;
        if (SplitFields(line, &fields) == 0 && version == 2 && fields[0] == "end" &&
            fields.size() == 2 && ReadNumber(fields[1], &count) == 0) {
            if (count != number - 1) {
                *why = "its end line counts " + std::to_string(count) + " lines, not " +
                       std::to_string(number - 1);
                return -1;
            }
            whole = 1;
            continue;
        }
        if (SplitFields(line, &fields) != 0 || ReadLine(fields, version, state) != 0) {
            *why = "line " + std::to_string(number) + " is not as vorlix-admin writes it";
            return -1;
        }
    }
    if (number == 0) {
        *why = "it is empty";
        return -1;
    }
    if (version == 2 && !whole) {
        *why = "it is cut short: its end line is missing";
        return -1;
    }
    return 0;
}

int ReadSyncState(PageStore* pages, SyncState* state, std::string* why)
{
    *state = SyncState{"", "", 0, 0, {}, {}};
    const std::string path = SyncStatePath(pages);
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) {
            return 0;
        }
        *why = strerror(errno);
        return -1;
    }
    std::vector<unsigned char> data(static_cast<size_t>(info.st_size) + 1);
    size_t got = 0;
    if (ReadSmallFile(path.c_str(), data.data(), data.size(), &got, &pages->folder) != FILEIO_OK) {
        *why = strerror(errno);
        return -1;
    }
    return ParseSyncState(std::string(data.begin(), data.begin() + static_cast<long>(got)), state,
                          why);
}

std::string SyncStateText(const SyncState* state)
{
    std::string text = STATE_HEADER "\n";
    text += "url\t" + Escape(state->url) + "\n";
    text += "token\t" + Escape(state->token) + "\t" + std::to_string(state->from) + "\t" +
            std::to_string(state->to) + "\n";
    long lines = 3;
    for (const auto& [key, slot] : state->slots) {
        text += "slot\t" + std::to_string(key) + "\t" + Escape(slot.href) + "\t" +
                Escape(slot.uid) + "\t" + Escape(slot.etag) + "\t" + Escape(slot.digest) + "\t" +
                std::to_string(slot.alarm) + "\t" + Escape(slot.pending) + "\t" +
                std::to_string(slot.toServer) + "\n";
        lines++;
    }
    for (const auto& [href, kept] : state->kept) {
        text += "kept\t" + Escape(href) + "\t" + Escape(kept.etag) + "\t" +
                std::to_string(kept.date) + "\t" + Escape(kept.digest) + "\n";
        lines++;
    }
    return text + "end\t" + std::to_string(lines) + "\n";
}

int WriteSyncState(PageStore* pages, const SyncState* state)
{
    const std::string text = SyncStateText(state);
    return WriteFileAtomic(SyncStatePath(pages).c_str(), text.data(), text.size(), &pages->folder);
}
