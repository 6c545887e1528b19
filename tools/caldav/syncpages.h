// SPDX-License-Identifier: GPL-3.0-or-later
// The planner's side of a sync: the pages of the logged-on user, read and
// written through the planner's own code, and the state file.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "tools/caldav/syncrun.h"

class UserPages : public SyncLocal {
public:
    /* afterWrite, when not null, is called after each page is written. */
    explicit UserPages(void (*afterWrite)(void) = nullptr) : afterWrite_(afterWrite) {}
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
    void (*afterWrite_)(void);
    std::string error_;
    std::optional<SyncState> stored_; /* the file's state, when known */
};
