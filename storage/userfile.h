// SPDX-License-Identifier: GPL-3.0-or-later
// User files: the page of the logged-on user for the current date, read
// and written through the library of pages with the planner's state.
#pragma once

#include <string>

#include "storage/pages/pageformat.h"
#include "storage/pages/pagenames.h"
#include "storage/pages/pagestore.h"
#include "storage/savenotice.h"

#define USERFILE_RECORD_SIZE PAGE_RECORD_SIZE
#define USERFILE_SIZE PAGE_FILE_SIZE
#define USERFILE_PATH_SIZE PAGE_PATH_SIZE

/* The pages of the logged-on user as the library of pages reaches them:
   their ID and key follow UserID and Password. */
PageStore* UserPageStore(void);

/* Keeps the folder of UserID open for the session: every page of it goes
   through one descriptor, which a save takes again by the name when
   another folder was put in place of the one held (see WriteUserFile).
   ReleaseUserFolder closes it. */
void HoldUserFolder(void);
void ReleaseUserFolder(void);

/* The page on display (DataLine) as a page of the library. */
void ShownPage(Page* page);

/* Notes that the note now in slot of the page on display was put over
   the one its file holds: the next save keeps that one in the conflict
   record (KeepOverPageSlot). */
void KeepOverShownSlot(int slot);

/* Formats the path of the user file of UserID for the current date into
   path. Returns 0, or -1 when there is no user or date or it does not fit. */
int FormatUserFileName(char* path, size_t size);

/* What the last load found at FileName. Only a missing file is an empty
   page; the page of a file that exists but could not be read, and the page
   of a date outside the window, are never written to FileName. */
#define USERFILE_READ PAGE_READ
#define USERFILE_MISSING PAGE_MISSING
#define USERFILE_UNREADABLE PAGE_UNREADABLE
#define USERFILE_OUTSIDE PAGE_OUTSIDE
extern int UserFileState;

/* 1 when name is the name of a user file of UserID in the user's folder
   (the first character of the ID, six digits of a month 00-11, a day
   01-31 and a year, then ".dat"), else 0. */
int IsUserFileName(const char* name);

/* Points FileName at the user file of the current date and fills the
   freshly cleared page from it, if it exists. Sets Changed to 0 and
   UserFileState. A file that exists but cannot be read, or is no whole
   page, leaves the page empty and shows its notice (UnreadableNotice); a
   date outside the window reads no file. Returns UserFileState. */
int LoadUserFile(void);

/* Shows the notice that names the other notes of the slots where the last
   write or refresh kept the page's note over another writer's, when there
   are any: the save keeps those in the conflict record, for the sync. */
void TellConflicts(void);

/* The notice of the row of slot, which another writer changed while its
   note dialog was open, naming what it holds now. The dialog's note
   accepted (nullptr when it was cancelled), when it is another, counts as
   a conflict with that note, which the next save keeps in the conflict
   record. Called before the accepted note is entered. */
std::string NoteRowChangedNotice(int slot, const char* accepted);

/* Writes the page to FileName, atomically, under the lock of the user
   folder: the file as it is now is read first, and the slots that another
   writer changed since the page was loaded (and that the page left alone)
   are taken into the page before it is written; the other writers' notes
   that the page keeps its own over go to the conflict record. A user
   folder put in place of the one the session holds (which was moved away)
   is held instead first: the page goes where vorlix-admin and the next
   start look. Returns FILEIO_OK, or FILEIO_FAILED with the old file as it
   was (errno tells why; EBUSY when another writer held the lock too long;
   ENOENT when no user folder is there; EBADMSG when the file is no whole
   page now); EPERM when the last load left the file alone
   (UserFileState). */
int WriteUserFile(void);

/* Takes into the page what another writer changed in FileName since the
   page was loaded or written: an unchanged page (Changed 0) becomes the
   file, a changed one takes the other side's changes slot by slot (see
   WriteUserFile). 1 when the page may show something new, 0 when the file
   holds what the page began from or cannot be read. */
int RefreshUserFile(void);

/* What SaveUserFile did. */
#define USERFILE_SAVED 1
#define USERFILE_LEFT 0         /* the last load left the file alone */
#define USERFILE_NOT_SAVED (-1) /* the write failed; the page stays as it is */

/* Writes the page to FileName: USERFILE_SAVED. When the last load left the
   file alone, shows why ("Year Not Available!" or UnreadableNotice) and
   writes nothing: USERFILE_LEFT. When the write fails, for whatever
   reason, shows a notice of why and what to do (SaveFailureNotice, or that
   another writer holds the day) and changes nothing, neither the file nor
   the page: USERFILE_NOT_SAVED, and the page can be saved again. Notes of
   another writer that the page's own replaced are named in a notice. */
int SaveUserFile(void);
