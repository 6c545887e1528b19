// SPDX-License-Identifier: GPL-3.0-or-later
// A quick stand-in for the password hash, linked into the logon fuzz
// target in place of the real one. The real hash takes 64 MiB and a good
// part of a second for each check, which would leave the fuzzer a handful
// of logons per second; the logon check around it only needs a hash that
// depends on the ID and the password the same way, so this one keeps the
// real one's inputs (at most eight bytes of each) and its result.
#include <sodium.h>

#include <cstring>

#include "storage/pwhash.h"

int HashPassword(const char* id, const char* password, unsigned char stored[PWHASH_STORED_SIZE])
{
    if (id == nullptr || password == nullptr || stored == nullptr) {
        return -1;
    }
    unsigned char input[16] = {};
    memcpy(input, id, strnlen(id, 8));
    memcpy(input + 8, password, strnlen(password, 8));
    return crypto_generichash(stored, PWHASH_STORED_SIZE, input, sizeof input, nullptr, 0);
}
