// SPDX-License-Identifier: GPL-3.0-or-later
// One user's pages: the user folder, named by the user ID in the planner
// folder, and the key of its pages. Everything a reader or writer of pages
// needs is in its store; one store serves one thread at a time, and
// stores of one user on several threads read alike.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <string>

#include "storage/pages/files.h"
#include "storage/pages/pageformat.h"
#include "storage/pages/pagenames.h"

class PageWriter;

/* How long a writer waits for another writer's lock of a user folder at
   most. */
#define PAGELOCK_WAIT_MS 10000

/* What a read found at a page's file. Only a missing file is an empty
   page; a file that exists but could not be read, and a date outside the
   window, are never written. */
#define PAGE_READ 0
#define PAGE_MISSING 1
#define PAGE_UNREADABLE 2 /* exists, but cannot be read whole */
#define PAGE_OUTSIDE 3    /* the date lies outside 1995-2094 */

typedef struct PageStore {
    std::string id; /* the user ID, which names the folder and its files */
    PageKey key;
    /* Held by an owner that works on many pages; else every access opens
       the folder by its name. */
    Folder folder;
    /* Set by an owner that writes many pages at once: their writes are
       deferred to it, and the reads of what it holds read that. */
    PageWriter* writer = nullptr;

    /* The lock of the folder (LockPages) and the folder that MarkPages
       found under the user's name. */
    int lockFd = -1;
    int lockDepth = 0;
    int marked = 0;
    dev_t markedDev = 0;
    ino_t markedIno = 0;
} PageStore;

/* Makes the user folder of id where it is missing, readable by its owner
   only: 1 when it is there as a folder of its own (made now or before),
   0 when it is not (errno tells why). */
int MakeUserFolder(const char* id);

/* Holds the user folder of the store, for an owner that works on many of
   its pages. */
int HoldPages(PageStore* store);

/* Holds the user folder of the store again, by the user's name, unless
   the folder held is the one that name leads to now: a user folder moved
   away and another put in its place while the store is in use is then the
   folder the accesses reach, as every other program reaches it. 1 when the
   folder of the name is held; 0 when none can be held (errno ENOENT when
   nothing is there under the name), and then nothing is held. */
int FollowPages(PageStore* store);

/* Reads the page of date (a two-digit tm_year) into page, emptied first,
   and its path into path: PAGE_READ, PAGE_MISSING (page empty),
   PAGE_UNREADABLE (page empty: the file exists but cannot be read whole,
   or is no whole page) or PAGE_OUTSIDE for a year outside 0-99. */
int ReadPage(PageStore* store, const struct tm* date, Page* page, char* path, size_t size);

/* Reads the page file at path as it is now into page, emptied first:
   FILEIO_OK, FILEIO_MISSING (page empty) or FILEIO_FAILED (page empty):
   the file cannot be read whole (errno tells why), or its bytes are no
   whole page (errno EBADMSG, and *damage, when given, the first of their
   PageFaults). Only a page read whole is ever taken: a save of part of a
   page would drop the rest of it. */
int ReadPageAt(PageStore* store, const char* path, Page* page, std::string* damage = nullptr);

/* Writes page to the file at path, atomically (or hands it to the store's
   writer). FILEIO_OK or FILEIO_FAILED. */
int WritePageAt(PageStore* store, const char* path, const Page* page);

/* Notes which folder the user folder is now, for a writer beside a running
   planner: a change of password puts another folder in its place, whose
   pages the key taken before cannot read. */
void MarkPages(PageStore* store);

/* Takes the lock on the user folder that every writer of the user's pages
   holds around its read, merge and rename of a page, waiting for another
   holder at most PAGELOCK_WAIT_MS. Takings nest: the lock goes with the
   last UnlockPages. 1 when held; 0 when not, errno EBUSY after the wait,
   ENOENT for a missing folder, ESTALE when the folder is no longer the one
   MarkPages noted, or why it could not be opened. */
int LockPages(PageStore* store);

void UnlockPages(PageStore* store);
