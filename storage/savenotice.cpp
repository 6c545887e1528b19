// SPDX-License-Identifier: GPL-3.0-or-later
// The notices of a day that is not saved.
#include "storage/savenotice.h"

#include <cerrno>
#include <cstring>

#include "storage/pages/pageformat.h"

const char UserFileUnreadable[] = "User file could not be read: this day is not saved!";

std::string UnreadableNotice(const char* path, const std::string& damage)
{
    // Without a damage text nothing is known to be wrong with the contents, so no recovery is
    // suggested.
    if (damage.empty()) {
        return UserFileUnreadable;
    }
    return std::string(UserFileUnreadable) + " " + path + " is damaged (" + damage +
           "): " PAGE_RECOVERY ", then open the day again.";
}

std::string SaveFailureNotice(int error, const char* path, const char* folder,
                              const std::string& damage)
{
    std::string why, remedy;
    // A used-up quota (EDQUOT) is told as a full disk, since making room helps in both cases.
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        why = "the disk is full";
        remedy = "make room on the disk";
        break;
    case ENOENT:
        why = std::string("the folder ") + folder + " is gone";
        remedy = "put it back or make it again";
        break;
    case EBADMSG:
        why = std::string(path) + " is damaged (" + damage + ")";
        remedy = PAGE_RECOVERY;
        break;
    // The system's own words serve for the rest, such as a denied permission.
    default:
        why = strerror(error);
        remedy = "put that right";
        break;
    }
    // Each remedy is a command without a full stop, so that it fits here: ENOSPC ends in "make
    // room on the disk, then save again."
    return "Error in Saving User File: " + why + ". The page stays as it is: " + remedy +
           ", then save again.";
}
