// SPDX-License-Identifier: GPL-3.0-or-later
// The stored form of a password: the first bytes of its argon2id hash,
// salted with the user ID, so the startup file never holds a password.
#pragma once

#define PWHASH_STORED_SIZE 8

/* Hashes the zero-terminated password (at most eight bytes are used) for
   the 8-byte ID field id into stored. Returns 0, or -1 when the hash
   cannot be computed (the library failed to start or memory ran out). */
int HashPassword(const char* id, const char* password, unsigned char stored[PWHASH_STORED_SIZE]);
