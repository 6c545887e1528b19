// SPDX-License-Identifier: GPL-3.0-or-later
// The user list: up to ten users, each an ID and the stored form of a
// password, held in memory as IdList and on disk in the startup file.
#pragma once

#include "storage/pages/foldernames.h"

#define ID_COUNT 10
#define MAINFILE_SIZE 160

typedef struct IdEntry {
    char id[8];
    char password[8]; /* the first 8 bytes of the password's hash */
} IdEntry;

extern IdEntry IdList[ID_COUNT];

/* The byte added to every byte of the startup file. */
extern const unsigned char MainFileAddend;

/* Fills IdList from the startup file. Returns FILEIO_OK, or FILEIO_FAILED
   when the file cannot be read (errno tells why); the list is then empty. */
int ReadMainFile(void);

/* ReadMainFile for the planner: a startup file that cannot be read ends
   the program after the notice "Error in Loading Startup File". */
void LoadMainFile(void);

/* Writes IdList to the startup file, atomically. Returns FILEIO_OK, or
   FILEIO_FAILED with the old file as it was (errno tells why). */
int WriteMainFile(void);

/* WriteMainFile for the planner: a failure ends the program after the
   notice "Error in Saving Startup File". */
void SaveMainFile(void);

/* 1 when name is a file the planner or vorlix-admin writes in the planner
   folder itself: the startup file, or the journal of a change of password
   of a valid user ID. */
int IsPlannerFolderFile(const char* name);

/* The results of the logon check. */
#define LOGON_REFUSED 0
#define LOGON_ACCEPTED 1
/* Refused for the password, the ID kept: a wrong one, or a new user's,
   which is asked for twice and never empty. */
#define LOGON_PASSWORD_AGAIN 2

/* The logon check. A new ID is registered at the second check that gives
   it the same password, not empty, as the first; only when the user
   folder is there (or could be made) and the startup file could be
   written with the new entry, so that a registration outlives any end of
   the program. */
int CheckValidUserId(void);

/* Forgets the new ID whose password was typed once: the next check of it
   asks again. */
void ForgetNewId(void);

/* 1 when id can name a user directory: not empty, not "." or "..", and
   no separator or control character in its first eight bytes. */
int IsValidUserId(const char* id);

/* The entry of IdList that holds id; else the first empty entry, where
   the scan of the planner stops; else ID_COUNT when the list is full. */
int FindIdEntry(const char* id);

/* 1 when password is the one stored in the occupied entry, 0 when it is
   another, -1 when the hash cannot be computed. */
int PasswordMatches(const IdEntry* entry, const char* password);
