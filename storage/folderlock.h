// SPDX-License-Identifier: GPL-3.0-or-later
// One planner at a time per planner folder: the user list is read at the
// start and written whole at Quit, so two planners in one folder would each
// write their own list and lose the other's registrations.
#pragma once

/* Takes an advisory lock on the current directory (on its file vorlix.lck
   where the directory cannot be read), held until the program ends. When
   another process holds it, or no lock can be had, shows the notice
   "Vorlix to Do is already running in this folder!" (or, when the
   companion tool holds it, which of its commands works there) and ends the program
   with exit code 1 before any planner file is read or written. Calling it again in the
   same folder keeps the lock this process holds. */
void LockPlannerFolder(void);

/* What holds the lock on the current folder when another process does:
   "vorlix-admin COMMAND" for the companion tool, else "" (the planner, or
   a process that cannot be told). The name goes to holder, which has
   size bytes. */
void PlannerFolderHolder(char* holder, int size);

/* The same lock for a tool that writes planner files: 1 when this process
   holds it, 0 when another process does or no lock can be had at all (a
   file system without locks, a folder that can be neither read nor
   written); nothing is shown. */
int TryLockPlannerFolder(void);

/* One calendar sync of a user at a time, beside the planner and other
   writers: an advisory lock on SYNC_LOCK_NAME in the folder of id,
   made where it is missing, held until the program ends. 1 when taken, 0
   when another process holds it, -1 when it cannot be had (errno tells
   why). */
int TryLockUserSync(const char* id);
