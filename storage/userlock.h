// SPDX-License-Identifier: GPL-3.0-or-later
// The short lock on the logged-on user's folder that every writer of the
// user's files (the planner and vorlix-admin) holds around its read, merge
// and rename of a file, so that no two writes of one day interleave and
// none is lost.
#pragma once

#include "storage/pages/pagestore.h"

#define USERLOCK_WAIT_MS PAGELOCK_WAIT_MS

/* Notes which folder the user folder of UserID is, for a process that
   writes beside a running planner: a change of password puts another
   folder in its place, whose files a key taken before cannot read. Called
   before the user list is read for the logon. */
void NoteUserFolder(void);

/* Takes the lock on the folder of UserID (see LockPages). 1 when held,
   0 when not, with errno telling why. */
int LockUserFolder(void);

void UnlockUserFolder(void);
