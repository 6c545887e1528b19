// SPDX-License-Identifier: GPL-3.0-or-later
// What the last sync of a user with a calendar server left agreed on both
// sides: one file in the user's folder, which the planner never opens.
#pragma once

#include <map>
#include <string>

#include "storage/foldernames.h"

/* A slot and the event it was last synced with. digest is SyncDigest of
   the text both sides held then. */
typedef struct SyncBinding {
    std::string href;
    std::string uid;
    std::string etag;
    std::string digest;
    int alarm; /* the alarm the event was written with, NOTE_NO_ALARM for none */
} SyncBinding;

/* An event left on the server as it is: a conflict's second event or one
   the page cannot hold. It is reported again only when it changes. */
typedef struct SyncKept {
    std::string etag;
    long date; /* DateOrder of its start, 0 when it has none */
} SyncKept;

typedef struct SyncState {
    std::string url;
    std::string token;                    /* of the last sync, empty when the server gives none */
    long from, to;                        /* the dates that token's sync covered */
    std::map<long, SyncBinding> slots;    /* by SlotKey */
    std::map<std::string, SyncKept> kept; /* by href */
} SyncState;

/* DateOrder * 100 + hour: orders slots by date and hour. */
#define SlotKey(order, hour) ((order)*100L + (hour))
#define SlotKeyDate(key) ((key) / 100L)
#define SlotKeyHour(key) (static_cast<int>((key) % 100L))

/* A short digest of a note's text, in hexadecimal: the state compares
   texts without holding them. */
std::string SyncDigest(const std::string& text);

/* The path of the file for UserID. */
std::string SyncStatePath(void);

/* Reads the state of UserID. A missing file gives an empty state. 0, or
   -1 when the file cannot be read or is not one this tool wrote; the
   reason goes to why. */
int ReadSyncState(SyncState* state, std::string* why);

/* Replaces the file of UserID atomically. FILEIO_OK or FILEIO_FAILED. */
int WriteSyncState(const SyncState* state);
