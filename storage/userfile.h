// SPDX-License-Identifier: GPL-3.0-or-later
// User files: the page of the logged-on user for the current date, read
// and written through the library of pages with the planner's state.
#pragma once

#include <string>

#include "storage/pages/pageformat.h"
#include "storage/pages/pagenames.h"
#include "storage/pages/pagestore.h"

#define USERFILE_RECORD_SIZE PAGE_RECORD_SIZE
#define USERFILE_SIZE PAGE_FILE_SIZE
#define USERFILE_PATH_SIZE PAGE_PATH_SIZE

/* The pages of the logged-on user as the library of pages reaches them:
   their ID and key follow UserID and Password. */
PageStore* UserPageStore(void);

/* Keeps the folder of UserID open for the session: every page of it goes
   through one descriptor. ReleaseUserFolder closes it. */
void HoldUserFolder(void);
void ReleaseUserFolder(void);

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

/* The notice of a user file that exists but cannot be read. */
extern const char UserFileUnreadable[];

/* 1 when name is the name of a user file of UserID in the user's folder
   (the first character of the ID, six digits of a month 00-11, a day
   01-31 and a year, then ".dat"), else 0. */
int IsUserFileName(const char* name);

/* Points FileName at the user file of the current date and fills the
   freshly cleared page from it, if it exists. Sets Changed to 0 and
   UserFileState. A file that exists but cannot be read leaves the page
   empty and shows the notice UserFileUnreadable; a date outside the window
   reads no file. Returns UserFileState. */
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
   that the page keeps its own over go to the conflict record. Returns
   FILEIO_OK, or
   FILEIO_FAILED with the old file as it was (errno tells why; EBUSY when
   another writer held the lock too long); EPERM when the last load left
   the file alone (UserFileState). */
int WriteUserFile(void);

/* Takes into the page what another writer changed in FileName since the
   page was loaded or written: an unchanged page (Changed 0) becomes the
   file, a changed one takes the other side's changes slot by slot (see
   WriteUserFile). 1 when the page may show something new, 0 when the file
   holds what the page began from or cannot be read. */
int RefreshUserFile(void);

/* Writes the page to FileName and returns 1. When the last load left the
   file alone, shows why ("Year Not Available!" or UserFileUnreadable),
   writes nothing and returns 0. Ends the program with exit code 1 after
   the notice "Error in Saving User File" when the write fails, except when
   another writer held the day too long: a notice, and 0. Notes of another
   writer that the page's own replaced are named in a notice. */
int SaveUserFile(void);

/* SaveUserFile for the end of a session, where the program ends anyway:
   a failed write is told in the notice and 0 is returned. */
int SaveUserFileAtEnd(void);
