// SPDX-License-Identifier: GPL-3.0-or-later
// User files: one user's page for one date, 13 records of 140 bytes, the
// note text scrambled with a key from the first two bytes of the password.
#pragma once

#define USERFILE_RECORD_SIZE 140
#define USERFILE_SIZE (13 * USERFILE_RECORD_SIZE)

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "daypage/slots.h"

/* Room for the longest user file path (an eight-byte ID, "/", a first
   character of up to four bytes, six digits and ".dat") and its zero. */
#define USERFILE_PATH_SIZE 40

/* Formats the path of the user file of UserID for the current date into
   path. Returns 0, or -1 when there is no user or date or it does not fit. */
int FormatUserFileName(char* path, size_t size);

/* The slot number stored in record k of the bytes of a user file, which
   must hold at least k + 1 whole records. */
int32_t UserFileRecordIndex(const unsigned char* data, int k);

/* What the last load found at FileName. Only a missing file is an empty
   page; the page of a file that exists but could not be read, and the page
   of a date outside the window, are never written to FileName. */
#define USERFILE_READ 0
#define USERFILE_MISSING 1
#define USERFILE_UNREADABLE 2 /* exists, but cannot be read whole */
#define USERFILE_OUTSIDE 3    /* the date lies outside 1995-2094 */
extern int UserFileState;

/* The notice of a user file that exists but cannot be read. */
extern const char UserFileUnreadable[];

/* 1 when name is the name of a user file of UserID in the user's folder
   (the first character of the ID, six digits of a month 00-11, a day
   01-31 and a year, then ".dat"), else 0. */
int IsUserFileName(const char* name);

/* The text key of Password: the sum of its first two bytes, modulo 256. */
unsigned char TextKey(void);

/* Reads the user file of date (a two-digit tm_year, as ltime has it) into
   page and its name into path, as LoadUserFile reads the current date's,
   but changes nothing else: readers of many pages may call it on several
   threads at once, while no thread changes the user, the password or the
   held folder. Returns USERFILE_READ, USERFILE_MISSING (page empty),
   USERFILE_UNREADABLE (page empty, nothing shown) or USERFILE_OUTSIDE. */
int ReadUserFileOf(const struct tm* date, DataLineEntry* page, char* path, size_t size);

/* Points FileName at the user file of the current date and fills the
   freshly cleared page from it, if it exists. Sets Changed to 0 and
   UserFileState. A file that exists but cannot be read leaves the page
   empty and shows the notice UserFileUnreadable; a date outside the window
   reads no file. Returns UserFileState. */
int LoadUserFile(void);

/* The page as the last load, refresh or write left it in the file: what a
   write merges against, so that it never writes over a change it did not
   load. */
extern DataLineEntry BaseLine[SLOT_COUNT];

/* The file as the last write or refresh found it, and the slots that both
   the page and that file changed to different notes (ConflictCount of
   them); the page kept its own note in those. */
extern DataLineEntry OtherLine[SLOT_COUNT];
extern int SlotConflict[SLOT_COUNT];
extern int ConflictCount;

/* The other notes of the conflicts, from the top row down, each as
   "10:00A "note"", joined by between. */
std::string ConflictText(const char* between);

/* Shows the notice that names the other notes of the conflicts, when
   there are any. */
void TellConflicts(void);

/* Writes the page to FileName, atomically, under the lock of the user
   folder: the file as it is now is read first, and the slots that another
   writer changed since the page was loaded (and that the page left alone)
   are taken into the page before it is written. Returns FILEIO_OK, or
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
