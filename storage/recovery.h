// SPDX-License-Identifier: GPL-3.0-or-later
// The recovery copy of a page: at an end of the planner that nobody can be
// asked about (SIGTERM, SIGHUP, a lost display), a changed page whose save
// failed (a full disk, the day held by another writer) is written where it
// can be: the user folder, else the runtime folder ($XDG_RUNTIME_DIR),
// else the home folder. It is scrambled as the page is and readable by
// its owner only, and the user's next logon in the same planner folder
// offers to take it onto its page or to drop it.
#pragma once

#include <cstddef>

/* In the user folder the copy of the page file NAME is "recovered-NAME";
   elsewhere "vorlix-DEV-INO-ID-recovered-NAME", DEV and INO those of the
   planner folder. */
#define RECOVERY_PREFIX "recovered-"

/* Writes the page on display of the logged-on user to the first place
   that takes it. 0, or -1 when none did (or nobody is logged on). */
int WriteRecoveryCopy(void);

/* Looks for a recovery copy of the logged-on user: 1 with the date of its
   page as "MM/DD/YY" in date (as Goto Date takes it), else 0. The copy
   found is the one TakeRecoveryCopy and DropRecoveryCopy work on. */
int FindRecoveryCopy(char* date, size_t size);

/* Puts the notes of the copy found onto the page on display, which shows
   its date: each row the copy holds a note in takes that note, and a note
   of the page it replaces is kept in the conflict record at the next save.
   The number of rows that changed, or -1 when the copy cannot be read. */
int TakeRecoveryCopy(void);

/* Removes the copy found. */
void DropRecoveryCopy(void);

/* 1 when name is that of a recovery copy in the user folder of id. */
int IsRecoveryCopyName(const char* id, const char* name);
