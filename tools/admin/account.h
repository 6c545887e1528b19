// SPDX-License-Identifier: GPL-3.0-or-later
// The user list as vorlix-admin reads it, and the logon of one listed user
// for the commands that read or write that user's notes.
#pragma once

#include <string>

#include "storage/pages/pageedit.h"
#include "storage/pages/pagestore.h"
#include "storage/userlist.h"

/* The listed user a command works for: the pages (their ID and key) and
   the user's entry in IdList. */
typedef struct AdminUser {
    PageStore pages;
    int entry;
} AdminUser;

/* Reads the startup file into IdList. ADMIN_OK, or ADMIN_FAILED after a
   message when it cannot be read. */
int AdminReadList(void);

/* The ID that an entry holds: at most its eight bytes. */
std::string EntryId(const IdEntry* entry);

/* Fills user for the listed user id after asking for the password,
   refusing a wrong one as the planner's logon check does; an unknown ID is
   refused too, since nothing here registers users. ADMIN_OK, or
   ADMIN_FAILED after a message. A change of the user's password that was
   cut short is finished or undone first. When the keyring holds the key of
   the user's notes (login), nothing is asked. The password itself is not
   kept, only the key of the pages; their folder is held. */
int AdminLogon(const char* id, AdminUser* user);

/* AdminLogon with its own prompt on a terminal, always asking for the
   password itself. */
int AdminLogonAs(const char* id, const char* prompt, AdminUser* user);

/* The entry of the user in the keyring: the key of the pages and the
   stored password of IdList. ADMIN_OK, or ADMIN_FAILED after a message. */
int AdminStoreKey(const AdminUser* user);

/* Takes the planner folder's lock for a command that writes, so that a
   planner running in the folder cannot save over what it writes. ADMIN_OK,
   or ADMIN_FAILED after a message naming what to quit it before ("before
   importing"). */
int AdminLockFolder(const char* before);

/* AdminLockFolder for a command that rewrites the user list; as the one
   writer it then puts right what a writer cut short left in the planner
   folder (temporary files, a change of password). */
int AdminLockFolderForList(const char* before);

/* Wipes the key and releases the folder. */
void AdminLogoff(AdminUser* user);

/* Reads a password: from the terminal without echo, after prompt, when
   standard input is one, else one line of standard input. At most
   size - 1 bytes are kept and the buffer is always terminated; the line
   end is not kept. 0, or -1 when nothing could be read. */
int ReadPasswordAs(const char* prompt, char* buffer, size_t size);
