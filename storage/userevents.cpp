// SPDX-License-Identifier: GPL-3.0-or-later
// The events of the shown date, read for the logged-on user.
#include "storage/userevents.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "daypage/dayevents.h"
#include "state/state.h"
#include "storage/pages/pagenames.h"
#include "storage/userfile.h"

/* Reads the record of the shown date into events: 1 when it was read (or
   there is none), else 0 and why set. */
static int ReadShown(std::vector<PageEvent>* events, std::string* why)
{
    events->clear();
    if (UserID == nullptr || Password == nullptr || ltime == nullptr ||
        UserFileState == USERFILE_OUTSIDE) {
        return 1;
    }
    std::string damage;
    if (ReadPageEvents(UserPageStore(), ltime, events, &damage) == FILEIO_OK) {
        return 1;
    }
    char path[PAGE_PATH_SIZE];
    if (FormatPageEventsPath(UserID, ltime, path, sizeof path) != 0) {
        path[0] = '\0';
    }
    *why = std::string("The events of this day could not be read: ") + path + " " +
           (damage.empty() ? strerror(errno) : "is damaged (" + damage + ")") + ".";
    return 0;
}

void LoadUserEvents(void)
{
    std::string why;
    if (!ReadShown(&DayEvents, &why)) {
        ShowNotice(why.c_str());
    }
}

int RefreshUserEvents(void)
{
    std::vector<PageEvent> events;
    std::string why;
    const int read = ReadShown(&events, &why);
    if (events == DayEvents) {
        return 0;
    }
    if (!read) {
        ShowNotice(why.c_str());
    }
    DayEvents = events;
    return 1;
}
