// SPDX-License-Identifier: GPL-3.0-or-later
// What the last sync of a user with a calendar server left agreed on both
// sides: one file in the user's folder, which the planner never opens.
#pragma once

#include <map>
#include <string>

#include "storage/pages/foldernames.h"
#include "storage/pages/pagestore.h"

/* SyncKept.key of an event kept by a version that did not record where
   it lies: the next sync reads it again to find out. */
#define SYNC_KEPT_UNSEEN (-1L)

/* A slot and the event it was last synced with. digest is SyncNoteDigest
   of the text both sides held then, of "" for a slot whose first event is
   on its way. pending, when not empty, is the digest of a text that a
   sync was carrying to one side (toServer: to the server, else to the
   page) when it was written: the text is agreed once that side holds it. */
typedef struct SyncBinding {
    std::string href;
    std::string uid;
    std::string etag;
    std::string digest;
    int alarm; /* the --alarm of the sync that last wrote the event, NOTE_NO_ALARM for none */
    std::string pending;
    int toServer;
    bool operator==(const SyncBinding&) const = default;
} SyncBinding;

/* An event left on the server as it is: one in a slot that holds
   another note (a conflict's second event among them) or one the page
   cannot hold. It is reported again only when it changes: when what the
   page would read of it, whose digest is digest, changes. One that lies
   in a slot is read again by every sync, which receives it once the slot
   is free. */
typedef struct SyncKept {
    std::string etag;
    long date;                   /* DateOrder of its start, 0 when it has none */
    std::string digest;          /* empty when unknown: any new ETag counts */
    long key = SYNC_KEPT_UNSEEN; /* the slot it lies in, 0 when the page cannot hold it */
    std::string start = "";      /* "YYYY-MM-DD HH:MM" of its start, for --status */
    std::string title = "";      /* its summary, for --status */
    std::string why = "";        /* why it is left on the server, for --status */
    bool operator==(const SyncKept&) const = default;
} SyncKept;

typedef struct SyncState {
    std::string url;
    std::string token;                    /* of the last sync, empty when the server gives none */
    long from, to;                        /* the dates that token's sync covered */
    std::map<long, SyncBinding> slots;    /* by SlotKey */
    std::map<std::string, SyncKept> kept; /* by href */
    long listed = 0; /* DateOrder of the day of the last whole listing, 0 for none */
    bool operator==(const SyncState&) const = default;
} SyncState;

/* DateOrder * 100 + hour: orders slots by date and hour. */
#define SlotKey(order, hour) ((order)*100L + (hour))
#define SlotKeyDate(key) ((key) / 100L)
#define SlotKeyHour(key) (static_cast<int>((key) % 100L))

/* A short digest of a note's text, in hexadecimal: the state compares
   texts without holding them. */
std::string SyncDigest(const std::string& text);

/* The digest of a note as both sides can hold it: the iCalendar reader
   drops the blanks at either end of a text, so "  a note  " and "a note"
   are the same text to the sync. */
std::string SyncNoteDigest(const std::string& note);

/* The checksum of the lines of a state file before its end line, which
   the end line carries: every byte of them counts. */
std::string SyncStateSum(const std::string& body);

/* The path of the file of the user of pages. */
std::string SyncStatePath(const PageStore* pages);

/* The text of the file: its lines, then one that counts them and carries
   their SyncStateSum, so that a file cut short at a line end, or changed
   in any byte, is told from the one written. */
std::string SyncStateText(const SyncState* state);

/* Reads the text of a file into state: 0, or -1 and the reason in why
   when it is not a whole file of this tool. */
int ParseSyncState(const std::string& text, SyncState* state, std::string* why);

/* Reads the state of the user of pages. A missing file gives an empty
   state. 0, or -1 when the file cannot be read or is not one this tool
   wrote; the reason goes to why. *current, when given, becomes 0 for a
   file of an earlier form, which is to be written again, else 1. */
int ReadSyncState(PageStore* pages, SyncState* state, std::string* why, int* current = nullptr);

/* Replaces the file of the user of pages atomically. FILEIO_OK or
   FILEIO_FAILED. */
int WriteSyncState(PageStore* pages, const SyncState* state);
