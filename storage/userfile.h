// SPDX-License-Identifier: GPL-3.0-or-later
// User files: one user's page for one date, 13 records of 140 bytes, the
// note text scrambled with a key from the first two bytes of the password.
#pragma once

#define USERFILE_RECORD_SIZE 140
#define USERFILE_SIZE (13 * USERFILE_RECORD_SIZE)

#include <cstddef>
#include <cstdint>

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

/* Points FileName at the user file of the current date and fills the
   freshly cleared page from it, if it exists. Sets Changed to 0 and
   UserFileState. A file that exists but cannot be read leaves the page
   empty and shows the notice UserFileUnreadable; a date outside the window
   reads no file. Returns UserFileState. */
int LoadUserFile(void);

/* Writes the page to FileName, atomically. Returns FILEIO_OK, or
   FILEIO_FAILED with the old file as it was (errno tells why); EPERM when
   the last load left the file alone (UserFileState). */
int WriteUserFile(void);

/* Writes the page to FileName and returns 1. When the last load left the
   file alone, shows why ("Year Not Available!" or UserFileUnreadable),
   writes nothing and returns 0. Ends the program with exit code 1 after
   the notice "Error in Saving User File" when the write fails. */
int SaveUserFile(void);

/* SaveUserFile for the end of a session, where the program ends anyway:
   a failed write is told in the notice and 0 is returned. */
int SaveUserFileAtEnd(void);
