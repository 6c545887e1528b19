// SPDX-License-Identifier: GPL-3.0-or-later
// The short lock on a user's folder that every writer of the user's files
// (the planner and vorlix-admin) holds around its read, merge and rename of
// a file, so that no two writes of one day interleave and none is lost.
#pragma once

/* How long a writer waits for another writer's lock at most. */
#define USERLOCK_WAIT_MS 10000

/* Notes which folder the user folder of UserID is, for a process that
   writes beside a running planner: a change of password puts another
   folder in its place, whose files a key taken before cannot read. Called
   before the user list is read for the logon. */
void NoteUserFolder(void);

/* Takes the lock on the folder of UserID, waiting for another holder at
   most USERLOCK_WAIT_MS. Takings nest: the lock goes with the last
   UnlockUserFolder. 1 when held; 0 when not, errno EBUSY after the wait,
   ENOENT for a missing folder, ESTALE when the folder is no longer the one
   NoteUserFolder noted for this user, or why it could not be opened. */
int LockUserFolder(void);

void UnlockUserFolder(void);
