// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/admin/syncstatus.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/admin/admin.h"
#include "tools/caldav/syncleft.h"
#include "tools/caldav/syncstate.h"
#include "tools/notes/notetext.h"

// Works from the saved state alone: SyncLeftEvents picks the events within the dates, each becomes
// one line on standard output, and the count closes the list.
int ShowSyncLeft(PageStore* pages)
{
    SyncState state;
    std::string why;
    // An unreadable state ends the command before anything is printed, so that it cannot pass for
    // a count of 0.
    if (ReadSyncState(pages, &state, &why) != 0) {
        AdminError("cannot read %s: %s", SyncStatePath(pages).c_str(), why.c_str());
        return ADMIN_FAILED;
    }
    // The dates of the last sync that went through, or all of them.
    const auto left = SyncLeftEvents(&state, state.from, state.to != 0 ? state.to : LONG_MAX);
    for (const auto& [href, kept] : left) {
        // The start is padded to 16 columns so that the titles line up.
        printf("%-16s  \"%s\": %s\n", kept.start.empty() ? "no start" : kept.start.c_str(),
               PrintableNote(kept.title).c_str(),
               kept.why.empty() ? "left by an older version; the next sync looks at it again"
                                : kept.why.c_str());
    }
    printf("%zu left on the server\n", left.size());
    // Output is buffered, so a full disk may show only at this flush; without it a truncated list
    // could still return ADMIN_OK.
    if (fflush(stdout) != 0) {
        AdminError("cannot write to standard output: %s", strerror(errno));
        return ADMIN_FAILED;
    }
    return ADMIN_OK;
}
