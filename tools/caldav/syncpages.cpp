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
    return 0;
}

int UserPages::SavePage(long date, const std::map<int, std::string>& notes)
{
    const struct tm day = DateOfOrder(date);
    PageEdit edit;
    EmptyPage(&edit.page);
    if (LoadPageEdit(pages_, &day, 1, &edit) == PAGE_UNREADABLE) {
        error_ = "cannot read " + std::string(edit.path) + ": its notes are not synced";
        return -1;
    }
    for (const auto& [slot, note] : notes) {
        if (note.empty()) {
            ClearPageNote(&edit.page, slot);
        } else {
            EnterPageNote(&edit.page, slot, note.c_str());
        }
    }
    // A user registered by the planner has a folder; make sure of it.
    if (!MakeUserFolder(pages_->id.c_str()) || WritePageEdit(pages_, &edit) != FILEIO_OK) {
        error_ = "cannot write " + std::string(edit.path) + ": " + strerror(errno);
        return -1;
    }
    if (afterWrite_ != nullptr) {
        afterWrite_(&edit);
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
    if (ReadSyncState(pages_, state, why) != 0) {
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
    stored_.reset();
    if (WriteSyncState(pages_, &state) != FILEIO_OK) {
        error_ = "cannot write " + SyncStatePath(pages_) + ": " + strerror(errno);
        return -1;
    }
    stored_ = state;
    return 0;
}
