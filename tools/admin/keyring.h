// SPDX-License-Identifier: GPL-3.0-or-later
// The key of a user's notes in the desktop's keyring (the Secret Service
// of GNOME Keyring or KWallet), kept between "login" and "logout", so that
// a command run by a service or a status bar needs no password.
#pragma once

#include "storage/pwhash.h"

/* What a command needs to read and write the notes of a user: the text
   key, and the stored password as the startup file held it at the login,
   which tells a key of a password changed since. The password itself is
   never kept. */
typedef struct KeyringEntry {
    unsigned char key;
    unsigned char stored[PWHASH_STORED_SIZE];
} KeyringEntry;

#define KEYRING_FOUND 1
#define KEYRING_NONE 0
#define KEYRING_UNAVAILABLE (-1) /* no session bus, or no Secret Service on it */
#define KEYRING_LOCKED 2         /* KeyringClear: the entry stays, in a locked keyring */

/* The entry of user id of the planner folder in the current directory.
   KEYRING_FOUND with *entry filled; KEYRING_NONE when there is none or it
   is locked (nothing asks to unlock it); KEYRING_UNAVAILABLE. */
int KeyringLookup(const char* id, KeyringEntry* entry);

/* Stores the entry of user id, replacing one there. KEYRING_FOUND when
   stored, else KEYRING_UNAVAILABLE with why set to the service's words. */
int KeyringStore(const char* id, const KeyringEntry* entry, const char** why);

/* Removes the entry of user id: KEYRING_FOUND when one was removed,
   KEYRING_NONE when there was none, KEYRING_LOCKED when it is in a locked
   keyring (nothing asks to unlock it), KEYRING_UNAVAILABLE. */
int KeyringClear(const char* id);
