// SPDX-License-Identifier: GPL-3.0-or-later
// The memory of the tool's secrets.
#include "tools/notes/secret.h"

#include <sodium.h>

#include <cstring>

void* AllocSecret(size_t size)
{
    void* secret = sodium_init() < 0 ? nullptr : sodium_malloc(size);
    if (secret == nullptr) {
        throw std::bad_alloc();
    }
    memset(secret, 0, size);
    return secret;
}

void FreeSecret(void* secret)
{
    sodium_free(secret);
}
