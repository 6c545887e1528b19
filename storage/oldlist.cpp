// SPDX-License-Identifier: GPL-3.0-or-later
// Startup files of the older form, which kept each password as it was
// typed: recognised as a whole and rewritten with the passwords' hashes,
// so that their users log on as before.
#include "storage/oldlist.h"

#include <dirent.h>
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "state/state.h"
#include "storage/pages/files.h"
#include "storage/pages/pageformat.h"
#include "storage/pages/pagenames.h"
#include "storage/pwhash.h"
#include "storage/userlist.h"

/* Pages looked at for each user before the folder is taken to tell
   nothing. */
#define OLDLIST_PAGES_LOOKED_AT 16

/* 1 when field holds what a logon field could have held: printable ASCII,
   then zero bytes only. A stored hash has this shape about once in 3,000
   users; the pages below tell those apart. */
static int IsTypedShape(const char* field)
{
    size_t n = strnlen(field, USERFIELD_SIZE);
    for (size_t i = 0; i < n; i++) {
        if (field[i] < 0x20 || field[i] > 0x7E) {
            return 0;
        }
    }
    for (size_t i = n; i < USERFIELD_SIZE; i++) {
        if (field[i] != '\0') {
            return 0;
        }
    }
    return 1;
}

/* What the user's pages tell of a password kept as typed: 1 when a page is
   scrambled with its key, 0 when one is scrambled with another, -1 when
   no page tells. */
static int PagesShowPassword(const IdEntry* entry)
{
    char id[USERFIELD_SIZE + 1] = {0};
    memcpy(id, entry->id, USERFIELD_SIZE);
    char password[USERFIELD_SIZE + 1] = {0};
    memcpy(password, entry->password, USERFIELD_SIZE);
    const PageKey key = PageKey::OfPassword(password);
    sodium_memzero(password, sizeof password);
    std::unique_ptr<DIR, int (*)(DIR*)> folder(opendir(id), closedir);
    if (folder == nullptr) {
        return -1;
    }
    int looked = 0;
    while (dirent* item = readdir(folder.get())) {
        if (!IsPageFileName(id, item->d_name)) {
            continue;
        }
        unsigned char data[PAGE_FILE_SIZE];
        size_t got = 0;
        const std::string path = std::string(id) + "/" + item->d_name;
        if (ReadSmallFile(path.c_str(), data, sizeof data, &got) != FILEIO_OK) {
            continue;
        }
        const int shows = PageShowsKey(data, got, key);
        if (shows >= 0) {
            return shows;
        }
        if (++looked == OLDLIST_PAGES_LOOKED_AT) {
            break;
        }
    }
    return -1;
}

int IsOldFormList(void)
{
    int users = 0;
    int confirmed = 0;
    for (const IdEntry& entry : IdList) {
        if (entry.id[0] == '\0') {
            break;
        }
        users++;
        if (!IsTypedShape(entry.password)) {
            return 0;
        }
        const int shows = PagesShowPassword(&entry);
        if (shows == 0) {
            return 0;
        }
        confirmed += shows == 1;
    }
    return users > 0 && confirmed > 0;
}

int HashOldFormList(void)
{
    // All or nothing: a list half hashed would lock out the rest.
    unsigned char stored[ID_COUNT][PWHASH_STORED_SIZE];
    int hashed = 0;
    int failed = 0;
    for (; hashed < ID_COUNT && IdList[hashed].id[0] != '\0' && !failed; hashed++) {
        char password[USERFIELD_SIZE + 1] = {0};
        memcpy(password, IdList[hashed].password, USERFIELD_SIZE);
        failed = HashPassword(IdList[hashed].id, password, stored[hashed]) != 0;
        sodium_memzero(password, sizeof password);
    }
    if (!failed) {
        for (int n = 0; n < hashed; n++) {
            memcpy(IdList[n].password, stored[n], PWHASH_STORED_SIZE);
        }
    }
    sodium_memzero(stored, sizeof stored);
    return failed ? -1 : 0;
}
