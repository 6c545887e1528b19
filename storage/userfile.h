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

/* The text key of Password: the sum of its first two bytes, modulo 256. */
unsigned char TextKey(void);

/* Points FileName at the user file of the current date and fills the
   freshly cleared page from it, if it exists. Sets Changed to 0. */
void LoadUserFile(void);

/* Writes the page to FileName, atomically. Returns FILEIO_OK, or
   FILEIO_FAILED with the old file as it was (errno tells why). */
int WriteUserFile(void);

/* Writes the page to FileName. Ends the program with exit code 1 after the
   notice "Error in Saving User File" when that fails. */
void SaveUserFile(void);
