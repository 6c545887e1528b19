// SPDX-License-Identifier: GPL-3.0-or-later
// The planner's side of a sync: the pages of one user and their conflict
// record, read and written through the library of pages, and the state
// file.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "storage/pages/pageconflicts.h"
#include "storage/pages/pagestore.h"
#include "tools/caldav/syncrun.h"

class UserPages : public SyncLocal {
public:
    explicit UserPages(PageStore* pages) : pages_(pages) {}
    int PageDates(long from, long to, std::set<long>* dates) override;
    int LoadPage(long date, PlanPage* page) override;
    int SavePage(long date, const PlanPage& read, const std::map<int, std::string>& notes) override;
    int SettleConflicts(long date,
                        const std::vector<std::pair<int, std::string>>& settled) override;
    std::string PageName(long date) override;
    /* ReadSyncState, remembering what the file holds: SaveState writes
       nothing while the state is still that. */
    int ReadState(SyncState* state, std::string* why);
    int SaveState(const SyncState& state) override;
    std::string Error() override { return error_; }

private:
    PageStore* pages_;
    std::string error_;
    std::optional<SyncState> stored_;                 /* the file's state, when known */
    std::optional<std::vector<PageConflict>> record_; /* the conflict record as read */

    int ReadRecord();
};
