// SPDX-License-Identifier: GPL-3.0-or-later
// users: the registered IDs in list order. The planner's scan stops at the
// first empty entry, so an entry behind a gap is no registered user (check
// reports it). Nothing of a password is ever shown.
#include <cstdio>

#include "tools/admin/account.h"
#include "tools/admin/admin.h"
#include "tools/admin/args.h"

int AdminUsers(int argc, char** argv)
{
    if (ReadNoArgs("users", argc, argv) != ADMIN_OK) {
        return ADMIN_USAGE;
    }
    if (AdminReadList() != ADMIN_OK) {
        return ADMIN_FAILED;
    }
    for (int n = 0; n < ID_COUNT && IdList[n].id[0] != '\0'; n++) {
        printf("%s\n", EntryId(&IdList[n]).c_str());
    }
    return ADMIN_OK;
}
