// SPDX-License-Identifier: GPL-3.0-or-later
// The conflict record of a user folder: the notes of other writers that a
// write of a page kept its own notes over, each with its date and slot,
// until the calendar sync puts them on the server as events of their own.
// It is written under the lock of the user folder, atomically, and its
// notes are scrambled with the key of the pages, as on a page.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

#include "storage/pages/pageformat.h"
#include "storage/pages/pagestore.h"

/* The record holds at most this many notes; beyond them, the oldest go. */
#define PAGE_CONFLICTS_MAX 4096

/* One note of another writer that a write of the page of date replaced in
   slot. */
typedef struct PageConflict {
    struct tm date; /* tm_mday, tm_mon 0-11 and a two-digit tm_year, as a page's name */
    int slot;
    PageSlot other; /* the slot as the other writer left it */
} PageConflict;

/* The path of the record of the store's user, relative to the planner
   folder. */
std::string PageConflictsPath(const PageStore* store);

/* Reads the record into conflicts, oldest first: FILEIO_OK (nothing when
   there is none), or FILEIO_FAILED (errno; EINVAL for a file that is no
   conflict record). */
int ReadPageConflicts(PageStore* store, std::vector<PageConflict>* conflicts);

/* Adds to the record each of added that it does not hold yet (the same
   date, slot and note). FILEIO_OK, or FILEIO_FAILED with the record as it
   was. */
int AddPageConflicts(PageStore* store, const std::vector<PageConflict>& added);

/* Takes settled, as ReadPageConflicts gave them, out of the record; a
   record left empty is removed. FILEIO_OK, or FILEIO_FAILED with the
   record as it was. */
int DropPageConflicts(PageStore* store, const std::vector<PageConflict>& settled);

/* The bytes of a record, scrambled with from, scrambled with to instead,
   in place. */
void RekeyPageConflicts(const PageKey& from, const PageKey& to, unsigned char* data, size_t size);
