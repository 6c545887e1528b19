// SPDX-License-Identifier: GPL-3.0-or-later
// How a user syncs: the calendar and the options that the last sync
// reached it with, which a sync given none of them takes again. It is
// kept in a small file of its own beside the state, so that it outlives a
// state that --reset forgets or that is not whole.
#pragma once

#include <string>

#include "storage/pages/pagestore.h"
#include "tools/notes/dates.h"

/* The dates of a sync that never had others: from this many days back
   to this many ahead of the day it runs. */
#define SYNC_DAYS_BACK 30
#define SYNC_DAYS_AHEAD 365

typedef struct SyncConfig {
    std::string url;    /* the calendar; empty before the first sync */
    int alarm;          /* minutes, or NOTE_NO_ALARM */
    std::string cacert; /* the CA file as an absolute path; empty for the system's */
    DayRef from, to;
    bool operator==(const SyncConfig&) const = default;
} SyncConfig;

/* The configuration before the first sync: no calendar, no alarm, the
   system's CAs, the dates SYNC_DAYS_BACK to SYNC_DAYS_AHEAD. */
SyncConfig SyncConfigDefault(void);

/* The path of the file of the user of pages. */
std::string SyncConfigPath(const PageStore* pages);

/* The text of the file, in the form of synclines.h. */
std::string SyncConfigText(const SyncConfig* config);

/* Reads the text of a file into config: 0, or -1 and the reason in why
   when it is not a whole file of this tool. */
int ParseSyncConfig(const std::string& text, SyncConfig* config, std::string* why);

/* Reads the configuration of the user of pages: 1, 0 when there is no
   file (config is then the default), or -1 with the reason in why. */
int ReadSyncConfig(PageStore* pages, SyncConfig* config, std::string* why);

/* Replaces the file of the user of pages atomically. FILEIO_OK or
   FILEIO_FAILED. */
int WriteSyncConfig(PageStore* pages, const SyncConfig* config);
