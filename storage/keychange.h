// SPDX-License-Identifier: GPL-3.0-or-later
// A change of password that changes the text key re-scrambles every file
// of the user folder, and neither the old key with the new files nor the
// new key with the old files may ever be what a logon meets. So the new
// files are built whole in a folder of their own, "ID.passwd-new"; then the
// journal "ID.passwd-log" records which folder that is and the new stored
// password; the two folders are exchanged in one step; the startup file
// gets the new stored password; and last the old files and the journal go.
// Whoever next takes the folder lock finishes a change cut short after the
// startup file was written, and undoes one cut short before it.
#pragma once

#include <cstddef>

#include "storage/pages/foldernames.h"
#include "storage/pwhash.h"

/* Formats "ID" followed by suffix into path. 0, or -1 when it does not fit. */
int FormatKeyChangeName(char* path, size_t size, const char* id, const char* suffix);

/* Puts the folder of new files, complete and flushed to disk, in place of
   the user folder of entry n of IdList and stores the new password's hash
   in that entry and in the startup file. Returns 0 when the change is made
   (the old files may stay behind for the next finish when they cannot be
   removed); -1 with errno set when it is not, and then the user folder,
   the entry and the startup file are as they were and the folder of new
   files is gone. The caller holds the folder lock. */
int CommitKeyChange(int n, const unsigned char stored[PWHASH_STORED_SIZE]);

/* 1 when a change of id's password was cut short and is not finished. */
int KeyChangePending(const char* id);

/* Finishes or undoes every change cut short in the planner folder, and
   removes folders of new files that were never complete. Only the holder
   of the folder lock may call it, before it reads the user list. */
void FinishKeyChanges(void);
