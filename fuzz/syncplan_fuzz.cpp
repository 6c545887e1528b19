// SPDX-License-Identifier: GPL-3.0-or-later
// The decisions of a sync over any state file and any server answer: the
// input is the text of a state file, a line "--", and a WebDAV
// multistatus whose members are the server's listing, the page holding a
// note in every other hour and, in every third, a note of another writer
// that the planner kept its own over. A state that is read is written
// back as it was read, and refused once any one byte of it changes; the
// plan names only slots of the dates synced, and
// refuses with nothing to do or does without refusing.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "tools/caldav/caldav.h"
#include "tools/caldav/syncplan.h"

#define FIRST_DATE 20270301L
#define LAST_DATE 20270303L

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t cut = input.find("\n--\n");
    SyncState state;
    std::string why;
    if (ParseSyncState(input.substr(0, cut), &state, &why) != 0) {
        return 0;
    }
    const std::string text = SyncStateText(&state);
    SyncState again;
    FUZZ_CHECK(ParseSyncState(text, &again, &why) == 0 && SyncStateText(&again) == text);
    std::string changed = text;
    changed[size % changed.size()] ^= static_cast<char>(1 + data[0] % 255);
    FUZZ_CHECK(ParseSyncState(changed, &again, &why) != 0);

    PlanInput plan{};
    plan.state = &state;
    plan.from = FIRST_DATE;
    plan.to = LAST_DATE;
    plan.user = "anna";
    plan.alarm = 15;
    plan.listing.whole = 1;
    plan.listing.complete = input.size() % 2;
    if (cut != std::string::npos) {
        DavServer server = {
            nullptr, "http://127.0.0.1/anna/cal/", "http://127.0.0.1", "/anna/cal/", "", 0};
        DavListing found{};
        if (DavReadMembers(&server, input.substr(cut + 4), &found) == DAV_OK) {
            for (const DavResource& resource : found.members) {
                PlanEvent event{resource.etag,
                                resource.gone,
                                !resource.data.empty(),
                                resource.data,
                                {},
                                !resource.refused.empty()};
                if (event.read && !event.refused) {
                    ReadSyncEvent(event.data, &event.info);
                }
                plan.listing.events[resource.href] = event;
            }
        }
    }
    for (long date = FIRST_DATE; date <= LAST_DATE; date++) {
        PlanPage page{date != LAST_DATE, date != LAST_DATE, {}, {}};
        for (int slot = 0; slot < PAGE_SLOTS; slot += 2) {
            page.notes[slot] = "Note " + std::to_string(slot);
        }
        for (int slot = 0; slot < PAGE_SLOTS; slot += 3) {
            page.others[slot].push_back("Other " + std::to_string(slot));
        }
        plan.pages[date] = page;
    }
    const SyncPlan result = PlanSync(&plan);
    FUZZ_CHECK(result.refusal.empty() || result.actions.empty());
    for (const SyncAction& action : result.actions) {
        if (action.key != 0) {
            FUZZ_CHECK(SlotKeyDate(action.key) >= FIRST_DATE &&
                       SlotKeyDate(action.key) <= LAST_DATE);
            FUZZ_CHECK(SlotKeyHour(action.key) >= PAGE_FIRST_HOUR &&
                       SlotKeyHour(action.key) <= PAGE_LAST_HOUR);
            // Nothing of a page that cannot be read moves.
            FUZZ_CHECK(SlotKeyDate(action.key) != LAST_DATE);
        }
        // Nothing is taken for deleted from a listing cut short.
        FUZZ_CHECK(plan.listing.complete || action.kind != SYNC_EMPTY ||
                   plan.listing.events.count(state.slots[action.key].href) != 0);
    }
    return 0;
}
