// SPDX-License-Identifier: GPL-3.0-or-later
// The user list in memory and its startup file.
#include "storage/userlist.h"

#include <sodium.h>

#include <cstring>

#include "state/state.h"
#include "storage/fatal.h"
#include "storage/pages/files.h"
#include "storage/keychange.h"
#include "storage/oldlist.h"

/* The user list: filled from the front in the order users registered;
   an entry whose id begins with a zero byte is empty. */
IdEntry IdList[ID_COUNT];

/* Part of the startup file's format: every byte is stored plus this value,
   modulo 256, so the file of an empty list is 160 bytes of it. */
const unsigned char MainFileAddend = 0x5A;

static_assert(sizeof(IdEntry) * ID_COUNT == MAINFILE_SIZE, "startup file records");

int ReadMainFile(void)
{
    memset(IdList, 0, sizeof IdList);
    unsigned char data[MAINFILE_SIZE];
    size_t got = 0;
    if (ReadSmallFile(MAINFILE_NAME, data, sizeof data, &got) != FILEIO_OK) {
        return FILEIO_FAILED;
    }
    // Only whole records are taken from a short file; the rest stay empty.
    size_t whole = got / sizeof(IdEntry) * sizeof(IdEntry);
    unsigned char* list = reinterpret_cast<unsigned char*>(IdList);
    for (size_t i = 0; i < whole; i++) {
        list[i] = static_cast<unsigned char>(data[i] - MainFileAddend);
    }
    sodium_memzero(data, sizeof data);
    // A file of the older form is taken once and written in today's form;
    // when the write fails, the next read takes it again.
    if (IsOldFormList() && HashOldFormList() == 0) {
        (void)WriteMainFile();
    }
    return FILEIO_OK;
}

int IsPlannerFolderFile(const char* name)
{
    if (strcmp(name, MAINFILE_NAME) == 0) {
        return 1;
    }
    // The journal of a change of password: "ID.passwd-log".
    const char* suffix = strstr(name, KEYCHANGE_JOURNAL_SUFFIX);
    if (suffix == nullptr || strcmp(suffix, KEYCHANGE_JOURNAL_SUFFIX) != 0 ||
        suffix - name > USERFIELD_SIZE) {
        return 0;
    }
    char id[USERFIELD_SIZE + 1] = {0};
    memcpy(id, name, static_cast<size_t>(suffix - name));
    return IsValidUserId(id);
}

void LoadMainFile(void)
{
    // A change of password cut short is finished or undone first, so that
    // the list read is the one that holds.
    FinishKeyChanges();
    if (ReadMainFile() != FILEIO_OK) {
        StorageFatal("Error in Loading Startup File");
    }
    // Only a folder that holds a startup file is a planner folder whose
    // leftovers are the planner's own.
    RemoveStaleTempFiles(".", IsPlannerFolderFile);
}

int WriteMainFile(void)
{
    unsigned char data[MAINFILE_SIZE];
    const unsigned char* list = reinterpret_cast<const unsigned char*>(IdList);
    for (size_t i = 0; i < sizeof data; i++) {
        data[i] = static_cast<unsigned char>(list[i] + MainFileAddend);
    }
    return WriteFileAtomic(MAINFILE_NAME, data, sizeof data);
}

void SaveMainFile(void)
{
    if (WriteMainFile() != FILEIO_OK) {
        StorageFatal("Error in Saving Startup File");
    }
}
