// SPDX-License-Identifier: GPL-3.0-or-later
// The planner's side of a sync: the pages of the logged-on user, read and
// written through the planner's own code, and the state file.
#pragma once

#include <set>
#include <string>

#include "tools/caldav/syncrun.h"

class UserPages : public SyncLocal {
public:
    int PageDates(long from, long to, std::set<long>* dates) override;
    int LoadPage(long date, PlanPage* page) override;
    int SavePage(long date, const PlanPage& page) override;
    std::string PageName(long date) override;
    int SaveState(const SyncState& state) override;
    std::string Error() override { return error_; }

private:
    std::string error_;
};
