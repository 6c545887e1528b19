// SPDX-License-Identifier: GPL-3.0-or-later
// The sync state file, in the form of synclines.h:
//   vorlix-admin sync state 3
//   url     URL
//   token   TOKEN  FROM  TO
//   slot    KEY  HREF  UID  ETAG  DIGEST  ALARM  PENDING  TOSERVER
//   kept    HREF  ETAG  DATE  DIGEST  KEY  START  TITLE  WHY
//   listed  DATE
//   end     LINES  SUM
// SUM is SyncStateSum of the lines before the end line. Files of version
// 3 (kept lines without where the event lies and why), 2 (no SUM, no
// listed line either) and 1 (slot lines without the pending text, kept
// lines without the digest, no end line) are still read.
#include "tools/caldav/syncstate.h"

#include <sodium.h>

#include <vector>

#include "storage/pages/files.h"
#include "tools/caldav/synclines.h"
#include "tools/notes/dates.h"
#include "tools/notes/notetext.h"
#include "tools/notes/page.h"

#define STATE_HEADER "vorlix-admin sync state 4"
#define STATE_HEADER_1 "vorlix-admin sync state 1"
#define STATE_HEADER_2 "vorlix-admin sync state 2"
#define STATE_HEADER_3 "vorlix-admin sync state 3"

/* Bytes of a text's digest: enough that two texts never meet by chance. */
#define DIGEST_BYTES 16

std::string SyncDigest(const std::string& text)
{
    unsigned char digest[DIGEST_BYTES];
    // No key is passed, so equal texts give equal digests in every run, which a digest stored in
    // the file depends on.
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(text.data()),
                       text.size(), nullptr, 0);
    // Two hex digits for each byte and the closing NUL: 33 chars for 16 bytes.
    char hex[2 * DIGEST_BYTES + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

std::string SyncStateSum(const std::string& body)
{
    unsigned char sum[crypto_generichash_BYTES];
    crypto_generichash(sum, sizeof sum, reinterpret_cast<const unsigned char*>(body.data()),
                       body.size(), nullptr, 0);
    char hex[2 * sizeof sum + 1];
    sodium_bin2hex(hex, sizeof hex, sum, sizeof sum);
    return hex;
}

std::string SyncNoteDigest(const std::string& note)
{
    // Notes that NoteAsRead turns into the same text share a digest, so such a difference doesn't
    // count as a change.
    return SyncDigest(NoteAsRead(note));
}

std::string SyncStatePath(const PageStore* pages)
{
    return pages->id + "/" SYNC_STATE_NAME;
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

/* A kept line: where the event lies and why it is left came with
   version 4; a kept event of an older file is read again by the next
   sync. */
static int ReadKept(const std::vector<std::string>& f, int version, SyncState* state)
{
    static const size_t fields[] = {4, 5, 5, 9};
    long date, key = SYNC_KEPT_UNSEEN;
    if (f.size() != fields[version - 1] || ReadSyncNumber(f[3], &date) != 0 ||
        (version >= 4 && ReadSyncNumber(f[5], &key) != 0) ||
        (key != 0 && key != SYNC_KEPT_UNSEEN && !ValidKey(key))) {
        return -1;
    }
    SyncKept kept{f[2], date, version == 1 ? "" : f[4], key};
    if (version >= 4) {
        kept.start = f[6];
        kept.title = f[7];
        kept.why = f[8];
    }
    state->kept[f[1]] = kept;
    return 0;
}

static void AddKept(SyncLines* lines, const std::string& href, const SyncKept& kept)
{
    lines->Add({"kept", href, kept.etag, std::to_string(kept.date), kept.digest,
                std::to_string(kept.key), kept.start, kept.title, kept.why});
}

/* The day of the last whole listing, of a file of version 3 and later:
   a sync lists the calendar whole on another day. */
static int ReadListed(const std::vector<std::string>& f, int version, SyncState* state)
{
    return version >= 3 && f.size() == 2 && ReadSyncNumber(f[1], &state->listed) == 0 ? 0 : -1;
}

static int ReadLine(const std::vector<std::string>& f, int version, SyncState* state)
{
    if (f[0] == "url" && f.size() == 2) {
        state->url = f[1];
        return 0;
    }
    if (f[0] == "token" && f.size() == 4) {
        state->token = f[1];
        return ReadSyncNumber(f[2], &state->from) != 0 || ReadSyncNumber(f[3], &state->to) != 0 ? -1
                                                                                                : 0;
    }
    long key, alarm, toServer = 0;
    if (f[0] == "slot" && f.size() == (version == 1 ? 7u : 9u) && ReadSyncNumber(f[1], &key) == 0 &&
        ValidKey(key) && ReadSyncNumber(f[6], &alarm) == 0 &&
        (version == 1 || ReadSyncNumber(f[8], &toServer) == 0)) {
        state->slots[key] = SyncBinding{f[2],
                                        f[3],
                                        f[4],
                                        f[5],
                                        static_cast<int>(alarm),
                                        version == 1 ? "" : f[7],
                                        static_cast<int>(toServer)};
        return 0;
    }
    if (f[0] == "kept") {
        return ReadKept(f, version, state);
    }
    if (f[0] == "listed") {
        return ReadListed(f, version, state);
    }
    return -1;
}

int ParseSyncState(const std::string& text, SyncState* state, std::string* why)
{
    *state = SyncState{};
    return ReadSyncLines(
        text, "sync state", {STATE_HEADER_1, STATE_HEADER_2, STATE_HEADER_3, STATE_HEADER}, 2,
        [state](const std::vector<std::string>& fields, int version) {
            return ReadLine(fields, version, state);
        },
        why, SyncStateSum, 3);
}

int ReadSyncState(PageStore* pages, SyncState* state, std::string* why, int* current)
{
    *state = SyncState{};
    std::string text;
    const int found = ReadSyncFile(SyncStatePath(pages), &pages->folder, &text, why);
    const int read = found <= 0 ? found : ParseSyncState(text, state, why);
    if (current != nullptr) {
        *current = found <= 0 || SyncStateText(state) == text;
    }
    return read;
}

std::string SyncStateText(const SyncState* state)
{
    SyncLines lines(STATE_HEADER, SyncStateSum);
    lines.Add({"url", state->url});
    lines.Add({"token", state->token, std::to_string(state->from), std::to_string(state->to)});
    for (const auto& [key, slot] : state->slots) {
        lines.Add({"slot", std::to_string(key), slot.href, slot.uid, slot.etag, slot.digest,
                   std::to_string(slot.alarm), slot.pending, std::to_string(slot.toServer)});
    }
    for (const auto& [href, kept] : state->kept) {
        AddKept(&lines, href, kept);
    }
    lines.Add({"listed", std::to_string(state->listed)});
    return lines.Text();
}

int WriteSyncState(PageStore* pages, const SyncState* state)
{
    const std::string text = SyncStateText(state);
    return WriteFileAtomic(SyncStatePath(pages).c_str(), text.data(), text.size(), &pages->folder);
}
