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
   was cut short is finished or undone first. When the keyring holds the
   key of the user's notes (login), nothing is asked: Password is then a
   stand-in that gives the same text key, and no password at all. */
int AdminLogon(const char* id);

/* AdminLogon with its own prompt on a terminal, always asking for the
   password itself. */
int AdminLogonAs(const char* id, const char* prompt);

/* After AdminLogonAs: the entry of the logged-on user in the keyring,
   from the typed password. ADMIN_OK, or ADMIN_FAILED after a message. */
int AdminStoreKey(void);

/* Takes the planner folder's lock for a command that writes, so that a
   planner running in the folder cannot save over what it writes. ADMIN_OK,
   or ADMIN_FAILED after a message naming what to quit it before ("before
   importing"). */
int AdminLockFolder(const char* before);

/* AdminLockFolder for a command that rewrites the user list; as the one
   writer it then puts right what a writer cut short left in the planner
   folder (temporary files, a change of password). */
int AdminLockFolderForList(const char* before);

/* After a page was written: names the notes that another writer had put
   since the page was read into slots that this write changed too, which
   the write replaced (WriteUserFile keeps the writer's note). */
void ReportReplaced(void);

/* Wipes and releases UserID, Password and FileName. */
void AdminLogoff(void);

/* Reads a password: from the terminal without echo, after prompt, when
   standard input is one, else one line of standard input. At most
   size - 1 bytes are kept and the buffer is always terminated; the line
   end is not kept. 0, or -1 when nothing could be read. */
int ReadPasswordAs(const char* prompt, char* buffer, size_t size);
