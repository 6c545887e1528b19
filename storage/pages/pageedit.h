// SPDX-License-Identifier: GPL-3.0-or-later
// A page being changed by one writer beside others: what the page began
// from is kept, so that a write takes what another writer changed since
// then instead of writing over it, and names the slots where both changed
// the same note. Where the page keeps its own note over another writer's,
// the write keeps the other note in the conflict record (pageconflicts.h).
#pragma once

#include <sys/stat.h>

#include <ctime>
#include <string>

#include "storage/pages/pagestore.h"

typedef struct PageEdit {
    char path[PAGE_PATH_SIZE]; /* "" until a load names a file */
    struct tm date;            /* of the last load */
    int state;                 /* PAGE_* of the last load */
    Page page;                 /* the page as it is being changed */
    Page base;                 /* as the last load, refresh or write left it in the file */
    Page other;                /* the file as the last write or refresh found it */
    /* The slots that both the page and that file changed to different
       notes (conflicts of them); the page kept its own note in those. */
    int conflict[PAGE_SLOTS];
    int conflicts;
    /* The slots where the page keeps its note over one that another writer
       put into the file since the load: the conflicts of refreshes, and
       the slots of KeepOverPageSlot. The next write puts the file's note
       of each into the conflict record, when it is another than the
       page's. */
    int kept[PAGE_SLOTS];
    /* The file as this edit last wrote it: while the path is still that
       file, nobody else has written it since (every writer renames a new
       file into place), so there is nothing to read and merge. */
    struct stat written;
    int writtenKnown;
    /* What makes the file no whole page, when the last load or write
       found it so; else empty. */
    std::string damage;
} PageEdit;

/* Names the file of date and fills the page from it: the page as the caller
   left it (an empty one) when the file is missing or cannot be read (or
   is no whole page: then damage tells why), or
   when inWindow is 0 (two digits of a year outside the window name the
   file of a year inside it, which is another date's). Returns the state. */
int LoadPageEdit(PageStore* store, const struct tm* date, int inWindow, PageEdit* edit);

/* Takes into the page what another writer changed in its file since the
   page was loaded or written: an unchanged page (changed 0) becomes the
   file, a changed one takes the other side's changes slot by slot. 1 when
   the page may show something new, 0 when the file holds what the page
   began from or cannot be read. */
int RefreshPageEdit(PageStore* store, PageEdit* edit, int changed);

/* Notes that the page's note of slot was entered over one that another
   writer had put there meanwhile: a conflict, as one of a refresh. */
void KeepOverPageSlot(PageEdit* edit, int slot);

/* Writes the page to its file under the lock of the user folder: the file
   as it is now is read first, and the slots that another writer changed
   since the page was loaded (and that the page left alone) are taken into
   the page before it is written. The other writers' notes that the page
   keeps its own over, in its conflicts and kept slots, go to the conflict
   record first. FILEIO_OK, or FILEIO_FAILED with the old file as it was
   (errno tells why; EBUSY when another writer held the lock too long;
   EPERM when the last load left the file alone; EINVAL when no file is
   named; EBADMSG when the file is no whole page now, and damage tells
   why). */
int WritePageEdit(PageStore* store, PageEdit* edit);

/* A slot as a notice names it: "10:00A "note"", or "10:00A (no note)". */
std::string PageSlotText(int slot, const PageSlot* note);

/* The other notes of the conflicts, from the top row down, each as
   PageSlotText gives it, joined by between. */
std::string PageConflictText(const PageEdit* edit, const char* between);

/* 1 when one of the other notes of the conflicts is a note, not an emptied
   slot: one that the conflict record keeps. */
int PageConflictsKeepNotes(const PageEdit* edit);
