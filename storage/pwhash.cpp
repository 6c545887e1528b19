// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/pwhash.h"

#include <sodium.h>

#include <cstring>

/* The parameters are part of the startup file's format: a stored hash must
   match on every later library version, so they are fixed here and never
   taken from the library's defaults, which may change. */
#define PWHASH_ALG crypto_pwhash_ALG_ARGON2ID13
#define PWHASH_OPSLIMIT 2ULL
#define PWHASH_MEMLIMIT 67108864UL
#define PWHASH_HASH_SIZE 16 /* the smallest output the hash gives */
#define PWHASH_SALT_SIZE 16
#define PWHASH_FIELD_SIZE 8 /* IDs and typed passwords */

/* Salts are derived from this tag and the ID, so the same password gives
   different stored forms for different users and programs. */
static const char PwHashTag[] = "vorlix-to-do/startup-file/v1";

int HashPassword(const char* id, const char* password, unsigned char stored[PWHASH_STORED_SIZE])
{
    static_assert(PWHASH_SALT_SIZE == crypto_pwhash_SALTBYTES, "argon2id salt size");
    if (id == nullptr || password == nullptr || stored == nullptr) {
        return -1;
    }
    if (sodium_init() < 0) {
        return -1;
    }
    unsigned char saltInput[sizeof PwHashTag - 1 + PWHASH_FIELD_SIZE] = {};
    memcpy(saltInput, PwHashTag, sizeof PwHashTag - 1);
    memcpy(saltInput + sizeof PwHashTag - 1, id, strnlen(id, PWHASH_FIELD_SIZE));
    unsigned char salt[PWHASH_SALT_SIZE];
    if (crypto_generichash(salt, sizeof salt, saltInput, sizeof saltInput, nullptr, 0) != 0) {
        return -1;
    }
    unsigned char hash[PWHASH_HASH_SIZE];
    if (crypto_pwhash(hash, sizeof hash, password, strnlen(password, PWHASH_FIELD_SIZE), salt,
                      PWHASH_OPSLIMIT, PWHASH_MEMLIMIT, PWHASH_ALG) != 0) {
        return -1;
    }
    memcpy(stored, hash, PWHASH_STORED_SIZE);
    sodium_memzero(hash, sizeof hash);
    return 0;
}
