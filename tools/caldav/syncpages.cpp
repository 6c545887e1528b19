// SPDX-License-Identifier: GPL-3.0-or-later
// The user's pages and the state file as the sync reads and writes them.
#include "tools/caldav/syncpages.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "pm/pm.h"
#include "state/state.h"
#include "storage/fileio.h"
#include "storage/userfile.h"
#include "tools/notes/dates.h"
#include "tools/notes/page.h"

// Adds the dates from from to to, both included, to what dates already holds. A folder that does
// not exist counts as one without pages.
int UserPages::PageDates(long from, long to, std::set<long>* dates)
{
    std::vector<FolderEntry> entries;
    if (ListUserFolder(&entries) != 0 && errno != ENOENT) {
        error_ = "cannot read the folder " + std::string(UserID) + ": " + strerror(errno);
        return -1;
    }
    for (const FolderEntry& entry : entries) {
        // Anything but a user file gets 0, which a from above 0 keeps out.
        const long date = entry.isUserFile ? DateOrder(&entry.date) : 0;
        if (date >= from && date <= to) {
            dates->insert(date);
        }
    }
    return 0;
}

int UserPages::LoadPage(long date, PlanPage* page)
{
    const struct tm day = DateOfOrder(date);
    if (LoadPageOf(&day) == USERFILE_UNREADABLE) {
        return -1;
    }
    for (int slot = 0; slot < SLOT_COUNT; slot++) {
        page->notes[slot] = SlotNote(slot);
    }
    return 0;
}

// notes holds only the slots to change, and an empty text clears its slot. The page is loaded
// first because the whole file is written back: the other slots keep their notes, and a page that
// cannot be read is never overwritten.
int UserPages::SavePage(long date, const std::map<int, std::string>& notes)
{
    const struct tm day = DateOfOrder(date);
    if (LoadPageOf(&day) == USERFILE_UNREADABLE) {
        error_ = "cannot read " + std::string(FileName) + ": its notes are not synced";
        return -1;
    }
    for (const auto& [slot, note] : notes) {
        if (note.empty()) {
            ClearNote(slot);
        } else {
            EnterNote(slot, note.c_str());
        }
    }
    // A user registered by the planner has a folder; make sure of it.
    DosCreateDir(UserID, nullptr);
    if (WriteUserFile() != FILEIO_OK) {
        error_ = "cannot write " + std::string(FileName) + ": " + strerror(errno);
        return -1;
    }
    if (afterWrite_ != nullptr) {
        afterWrite_();
    }
    return 0;
}

// Loads the page only so that FileName is set, even when the page is unreadable. This replaces
// whichever page was loaded before.
std::string UserPages::PageName(long date)
{
    const struct tm day = DateOfOrder(date);
    LoadPageOf(&day);
    return FileName;
}

int UserPages::ReadState(SyncState* state, std::string* why)
{
    // Forgotten before reading, so that after a failed read SaveState cannot match an older state
    // and skip its write.
    stored_.reset();
    if (ReadSyncState(state, why) != 0) {
        return -1;
    }
    stored_ = *state;
    return 0;
}

int UserPages::SaveState(const SyncState& state)
{
    // A sync that changed nothing leaves the file alone: no new file, no
    // rename, no flush to disk.
    if (stored_ == state) {
        return 0;
    }
    // After a failed write the file's content is uncertain; with stored_ empty, the next call
    // writes even an unchanged state.
    stored_.reset();
    if (WriteSyncState(&state) != FILEIO_OK) {
        error_ = "cannot write " + SyncStatePath() + ": " + strerror(errno);
        return -1;
    }
    stored_ = state;
    return 0;
}
