// SPDX-License-Identifier: GPL-3.0-or-later
// The planner's side of a sync: the pages of one user, read and written
// through the library of pages, and the state file.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "storage/pages/pageedit.h"
#include "storage/pages/pagestore.h"
#include "tools/caldav/syncrun.h"

class UserPages : public SyncLocal {
public:
    /* afterWrite, when not null, is called after each page is written,
       with the page as written. */
    explicit UserPages(PageStore* pages, void (*afterWrite)(const PageEdit*) = nullptr)
        : pages_(pages), afterWrite_(afterWrite)
    {
    }
    int PageDates(long from, long to, std::set<long>* dates) override;
    int LoadPage(long date, PlanPage* page) override;
    int SavePage(long date, const std::map<int, std::string>& notes) override;
    std::string PageName(long date) override;
    /* ReadSyncState, remembering what the file holds: SaveState writes
       nothing while the state is still that. */
    int ReadState(SyncState* state, std::string* why);
    int SaveState(const SyncState& state) override;
    std::string Error() override { return error_; }

private:
    PageStore* pages_;
    void (*afterWrite_)(const PageEdit*);
    std::string error_;
    std::optional<SyncState> stored_; /* the file's state, when known */
};
