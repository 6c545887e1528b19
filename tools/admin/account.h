// SPDX-License-Identifier: GPL-3.0-or-later
// The user list as vorlix-admin reads it, and the logon of one listed user
// for the commands that read or write that user's notes.
#pragma once

#include <string>

#include "storage/userlist.h"

/* Reads the startup file into IdList. ADMIN_OK, or ADMIN_FAILED after a
   message when it cannot be read. */
int AdminReadList(void);

/* The ID that an entry holds: at most its eight bytes. */
std::string EntryId(const IdEntry* entry);

/* Sets UserID and Password for the listed user id after asking for the
   password, refusing a wrong one as the planner's logon check does; an
   unknown ID is refused too, since nothing here registers users. ADMIN_OK,
   or ADMIN_FAILED after a message. A change of the user's password that
   was cut short is finished or undone first. */
int AdminLogon(const char* id);

/* AdminLogon with its own prompt on a terminal. */
int AdminLogonAs(const char* id, const char* prompt);

/* Takes the planner folder's lock for a command that writes, so that a
   planner running in the folder cannot save over what it writes. ADMIN_OK,
   or ADMIN_FAILED after a message naming what to quit it before ("before
   importing"). */
int AdminLockFolder(const char* before);

/* AdminLockFolder for a command that rewrites the user list; as the one
   writer it then puts right what a writer cut short left in the planner
   folder (temporary files, a change of password). */
int AdminLockFolderForList(const char* before);

/* Wipes and releases UserID, Password and FileName. */
void AdminLogoff(void);

/* Reads a password: from the terminal without echo, after prompt, when
   standard input is one, else one line of standard input. At most
   size - 1 bytes are kept and the buffer is always terminated; the line
   end is not kept. 0, or -1 when nothing could be read. */
int ReadPasswordAs(const char* prompt, char* buffer, size_t size);
