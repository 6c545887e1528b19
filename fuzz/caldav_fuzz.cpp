// SPDX-License-Identifier: GPL-3.0-or-later
// What a CalDAV server sends vorlix-admin sync: a WebDAV multistatus, and
// the calendar text of each member in it (the input itself is tried as one
// too). An event that is said to fit a slot must fit it.
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "tools/caldav/caldav.h"
#include "tools/notes/notetext.h"
#include "tools/notes/page.h"
#include "tools/caldav/syncevent.h"
#include "tools/caldav/syncstate.h"

static void TryEvent(const std::string& data)
{
    SyncEventInfo info;
    ReadSyncEvent(data, &info);
    if (info.why == nullptr) {
        FUZZ_CHECK(SlotKeyHour(info.key) >= PAGE_FIRST_HOUR &&
                   SlotKeyHour(info.key) <= PAGE_LAST_HOUR);
        FUZZ_CHECK(SlotKeyDate(info.key) == info.date);
        FUZZ_CHECK(!info.text.empty() && info.text.size() <= NOTE_MAX_BYTES);
        FUZZ_CHECK(NoteRefusal(info.text) == nullptr);
        // A note of the planner written into the event reads back as it
        // was, at the same hour; only an event that holds it already is
        // not written.
        const std::string note = "Dentist, then lunch; bring the card\\ \u2615";
        const std::string edited = SyncEventEdited(data, note, 1, 10);
        FUZZ_CHECK(!edited.empty() || SyncNoteDigest(info.text) == SyncNoteDigest(note));
        SyncEventInfo again;
        if (!edited.empty()) {
            ReadSyncEvent(edited, &again);
            FUZZ_CHECK(again.why == nullptr && again.key == info.key && again.text == note);
        }
        // So does a note of any bytes, as it reads in a calendar: the
        // input's first bytes up to a zero, a slot long.
        const std::string raw = data.substr(0, std::min(data.find('\0'), size_t{NOTE_MAX_BYTES}));
        const std::string rewritten = SyncEventEdited(data, raw, 1, 10);
        if (!rewritten.empty() && !NoteAsRead(raw).empty()) {
            ReadSyncEvent(rewritten, &again);
            FUZZ_CHECK(again.why == nullptr && again.key == info.key &&
                       SyncNoteDigest(again.text) == SyncNoteDigest(raw));
        }
        // The second event of a conflict starts when the server's did. (Its
        // text is the server's as libical writes it again, which may differ
        // in an escape the server got wrong.)
        std::string uid;
        ReadSyncEvent(SyncEventCopy(data, "conflict-0", &uid), &again);
        FUZZ_CHECK(again.date == info.date && again.start == info.start);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    DavServer server = {nullptr, "http://127.0.0.1/anna/cal/", "http://127.0.0.1", "/anna/cal/", "",
                        0};
    DavListing listing;
    if (DavReadMembers(&server, body, &listing) == DAV_OK) {
        std::set<std::string> hrefs;
        for (const DavResource& resource : listing.members) {
            // Nothing of a refused member is kept; what is kept is bounded.
            FUZZ_CHECK(resource.refused.empty() || resource.data.empty());
            FUZZ_CHECK(resource.data.size() <= DAV_OBJECT_MAX_BYTES);
            FUZZ_CHECK(resource.etag.size() <= DAV_ETAG_MAX_BYTES);
            FUZZ_CHECK(resource.href.size() <= DAV_HREF_MAX_BYTES);
            FUZZ_CHECK(!resource.href.empty() && resource.href[0] == '/');
            // Each member once.
            FUZZ_CHECK(hrefs.insert(resource.href).second);
            TryEvent(resource.data);
        }
    }
    TryEvent(body);
    return 0;
}
