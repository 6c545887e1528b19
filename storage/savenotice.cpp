// SPDX-License-Identifier: GPL-3.0-or-later
// The notices of a day that is not saved.
#include "storage/savenotice.h"

#include "storage/pages/pageformat.h"

const char UserFileUnreadable[] = "User file could not be read: this day is not saved!";

std::string UnreadableNotice(const char* path, const std::string& damage)
{
    if (damage.empty()) {
        return UserFileUnreadable;
    }
    return std::string(UserFileUnreadable) + " " + path + " is damaged (" + damage +
           "): " PAGE_RECOVERY ", then open the day again.";
}
