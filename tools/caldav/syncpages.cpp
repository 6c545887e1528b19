// SPDX-License-Identifier: GPL-3.0-or-later
// The user's pages and the state file as the sync reads and writes them.
#include "tools/caldav/syncpages.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "storage/pages/files.h"
#include "storage/pages/pageedit.h"
#include "tools/notes/dates.h"
#include "tools/notes/page.h"

/* The note of a conflict as a page reads it. */
static std::string ConflictNote(const PageConflict& conflict)
{
    Page page;
    EmptyPage(&page);
    page.slot[conflict.slot] = conflict.other;
    return PageNote(&page, conflict.slot);
}

/* The conflict record, read once for the whole sync. */
int UserPages::ReadRecord()
{
    std::vector<PageConflict> conflicts;
    if (ReadPageConflicts(pages_, &conflicts) != FILEIO_OK) {
        error_ = "cannot read " + PageConflictsPath(pages_) + ": " + strerror(errno);
        return -1;
    }
    record_ = std::move(conflicts);
    return 0;
}

int UserPages::PageDates(long from, long to, std::set<long>* dates)
{
    std::vector<FolderEntry> entries;
    if (ListUserFolder(pages_->id.c_str(), &entries) != 0 && errno != ENOENT) {
        error_ = "cannot read the folder " + pages_->id + ": " + strerror(errno);
        return -1;
    }
    for (const FolderEntry& entry : entries) {
        const long date = entry.isUserFile ? DateOrder(&entry.date) : 0;
        if (date >= from && date <= to) {
            dates->insert(date);
        }
    }
    if (ReadRecord() != 0) {
        return -1;
    }
    for (const PageConflict& conflict : *record_) {
        const long date = DateOrder(&conflict.date);
        if (date >= from && date <= to) {
            dates->insert(date);
        }
    }
    return 0;
}

int UserPages::LoadPage(long date, PlanPage* page)
{
    const struct tm day = DateOfOrder(date);
    Page read;
    char path[PAGE_PATH_SIZE];
    const int found = ReadPage(pages_, &day, &read, path, sizeof path);
    if (found == PAGE_UNREADABLE) {
        return -1;
    }
    for (int slot = 0; slot < PAGE_SLOTS; slot++) {
        page->notes[slot] = PageNote(&read, slot);
    }
    page->fileRead = found == PAGE_READ;
    // The record as PageDates read it.
    for (size_t k = 0; record_ && k < record_->size(); k++) {
        const PageConflict& conflict = (*record_)[k];
        if (DateOrder(&conflict.date) == date) {
            page->others[conflict.slot].push_back(ConflictNote(conflict));
        }
    }
    return 0;
}

int UserPages::SavePage(long date, const PlanPage& read, const std::map<int, std::string>& notes)
{
    const struct tm day = DateOfOrder(date);
    // A user registered by the planner has a folder; make sure of it. The
    // page is read, changed and written under the lock of the folder, so
    // that no save of the planner comes in between.
    if (!MakeUserFolder(pages_->id.c_str()) || !LockPages(pages_)) {
        error_ = "cannot write " + PageName(date) + ": " + strerror(errno);
        return -1;
    }
    PageEdit edit;
    EmptyPage(&edit.page);
    if (LoadPageEdit(pages_, &day, 1, &edit) == PAGE_UNREADABLE) {
        UnlockPages(pages_);
        error_ = "cannot read " + std::string(edit.path) + ": its notes are not synced";
        return -1;
    }
    std::vector<PageConflict> kept;
    for (const auto& [slot, note] : notes) {
        const std::string now = PageNote(&edit.page, slot);
        if (now != read.notes[slot] && now != note) {
            // The planner saved another note here since the sync read the
            // page: it stays, and the sync's note is kept for the next
            // sync, which puts it on the server beside it.
            if (!note.empty()) {
                Page theirs;
                EmptyPage(&theirs);
                EnterPageNote(&theirs, slot, note.c_str());
                kept.push_back(PageConflict{day, slot, theirs.slot[slot]});
            }
        } else if (note.empty()) {
            ClearPageNote(&edit.page, slot);
        } else {
            EnterPageNote(&edit.page, slot, note.c_str());
        }
    }
    const int failed = (!kept.empty() && AddPageConflicts(pages_, kept) != FILEIO_OK) ||
                       WritePageEdit(pages_, &edit) != FILEIO_OK;
    const int why = errno;
    UnlockPages(pages_);
    if (failed) {
        error_ = "cannot write " + std::string(edit.path) + ": " + strerror(why);
        return -1;
    }
    return 0;
}

int UserPages::SettleConflicts(long date, const std::vector<std::pair<int, std::string>>& settled)
{
    std::vector<PageConflict> drop;
    std::vector<int> taken(record_ ? record_->size() : 0, 0);
    for (const auto& [slot, text] : settled) {
        for (size_t k = 0; k < taken.size(); k++) {
            const PageConflict& conflict = (*record_)[k];
            if (!taken[k] && DateOrder(&conflict.date) == date && conflict.slot == slot &&
                ConflictNote(conflict) == text) {
                taken[k] = 1;
                drop.push_back(conflict);
                break;
            }
        }
    }
    if (!drop.empty() && DropPageConflicts(pages_, drop) != FILEIO_OK) {
        error_ = "cannot write " + PageConflictsPath(pages_) + ": " + strerror(errno);
        return -1;
    }
    return 0;
}

std::string UserPages::PageName(long date)
{
    const struct tm day = DateOfOrder(date);
    char path[PAGE_PATH_SIZE];
    return FormatPagePath(pages_->id.c_str(), &day, path, sizeof path) == 0 ? path : "";
}

int UserPages::ReadState(SyncState* state, std::string* why)
{
    stored_.reset();
    int current = 0;
    if (ReadSyncState(pages_, state, why, &current) != 0) {
        return -1;
    }
    if (current) {
        stored_ = *state; /* a file of an earlier form is written again */
    }
    return 0;
}

int UserPages::SaveState(const SyncState& state)
{
    // A sync that changed nothing leaves the file alone: no new file, no
    // rename, no flush to disk.
    if (stored_ == state) {
        return 0;
    }
    stored_.reset();
    if (WriteSyncState(pages_, &state) != FILEIO_OK) {
        error_ = "cannot write " + SyncStatePath(pages_) + ": " + strerror(errno);
        return -1;
    }
    stored_ = state;
    return 0;
}
