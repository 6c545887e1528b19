// SPDX-License-Identifier: GPL-3.0-or-later
// The change of a text key, made whole or not at all.
#include "storage/keychange.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "state/state.h"
#include "storage/pages/files.h"
#include "storage/userlist.h"

/* The journal: what a finish needs, and nothing of a password but the
   hash the startup file is to hold. */
#define JOURNAL_MAGIC "VXKEYLOG"
#define JOURNAL_MAGIC_SIZE 8
#define JOURNAL_ID 8
#define JOURNAL_STORED 16
#define JOURNAL_DEV 24
#define JOURNAL_INO 32
#define JOURNAL_SIZE 40

#define NAME_SIZE 64

typedef struct KeyJournal {
    char id[USERFIELD_SIZE + 1];
    unsigned char stored[PWHASH_STORED_SIZE];
    uint64_t dev; /* the folder of new files, which keeps its identity */
    uint64_t ino; /* when it is renamed */
} KeyJournal;

int FormatKeyChangeName(char* path, size_t size, const char* id, const char* suffix)
{
    int len = snprintf(path, size, "%.*s%s", USERFIELD_SIZE, id, suffix);
    return len < 0 || static_cast<size_t>(len) >= size ? -1 : 0;
}

static void PutUint64(unsigned char* at, uint64_t value)
{
    for (int i = 0; i < 8; i++) {
        at[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

static uint64_t GetUint64(const unsigned char* at)
{
    uint64_t value = 0;
    for (int i = 0; i < 8; i++) {
        value |= static_cast<uint64_t>(at[i]) << (8 * i);
    }
    return value;
}

/* Flushes the entries of the planner folder, the renames among them. */
static int SyncPlannerFolder(void)
{
    int fd = FileCalls.openat(AT_FDCWD, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    int result = FileCalls.fsync(fd);
    int saved = errno;
    FileCalls.close(fd);
    errno = saved;
    return result;
}

/* Exchanges the two folders in one step: at every moment a folder of
   each name exists. */
static int ExchangeFolders(const char* a, const char* b)
{
    if (renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE) != 0) {
        return -1;
    }
    return SyncPlannerFolder();
}

/* Removes a folder and everything in it; a missing one is no failure. */
static void RemoveFolder(const char* path)
{
    std::error_code error;
    std::filesystem::remove_all(path, error);
}

static int WriteJournal(const char* path, const KeyJournal* journal)
{
    unsigned char data[JOURNAL_SIZE] = {};
    memcpy(data, JOURNAL_MAGIC, JOURNAL_MAGIC_SIZE);
    memcpy(data + JOURNAL_ID, journal->id, strnlen(journal->id, USERFIELD_SIZE));
    memcpy(data + JOURNAL_STORED, journal->stored, PWHASH_STORED_SIZE);
    PutUint64(data + JOURNAL_DEV, journal->dev);
    PutUint64(data + JOURNAL_INO, journal->ino);
    return WriteFileAtomic(path, data, sizeof data);
}

/* 0 and the journal, or -1 when the file is no journal of this program. */
static int ReadJournal(const char* path, KeyJournal* journal)
{
    unsigned char data[JOURNAL_SIZE + 1];
    size_t got = 0;
    if (ReadSmallFile(path, data, sizeof data, &got) != FILEIO_OK || got != JOURNAL_SIZE ||
        memcmp(data, JOURNAL_MAGIC, JOURNAL_MAGIC_SIZE) != 0) {
        return -1;
    }
    memset(journal->id, 0, sizeof journal->id);
    memcpy(journal->id, data + JOURNAL_ID, USERFIELD_SIZE);
    memcpy(journal->stored, data + JOURNAL_STORED, PWHASH_STORED_SIZE);
    journal->dev = GetUint64(data + JOURNAL_DEV);
    journal->ino = GetUint64(data + JOURNAL_INO);
    return 0;
}

/* 1 when path is the folder that the journal names. */
static int IsJournalFolder(const char* path, const KeyJournal* journal)
{
    struct stat info;
    return lstat(path, &info) == 0 && S_ISDIR(info.st_mode) &&
           static_cast<uint64_t>(info.st_dev) == journal->dev &&
           static_cast<uint64_t>(info.st_ino) == journal->ino;
}

int CommitKeyChange(int n, const unsigned char stored[PWHASH_STORED_SIZE])
{
    char id[USERFIELD_SIZE + 1] = {};
    memcpy(id, IdList[n].id, USERFIELD_SIZE);
    char folder[NAME_SIZE], journalPath[NAME_SIZE];
    if (FormatKeyChangeName(folder, sizeof folder, id, KEYCHANGE_FOLDER_SUFFIX) != 0 ||
        FormatKeyChangeName(journalPath, sizeof journalPath, id, KEYCHANGE_JOURNAL_SUFFIX) != 0) {
        errno = ENAMETOOLONG;
        return -1;
    }
    KeyJournal journal = {};
    memcpy(journal.id, id, sizeof journal.id);
    memcpy(journal.stored, stored, PWHASH_STORED_SIZE);
    struct stat info;
    if (lstat(folder, &info) != 0) {
        return -1;
    }
    journal.dev = static_cast<uint64_t>(info.st_dev);
    journal.ino = static_cast<uint64_t>(info.st_ino);
    int saved;
    if (WriteJournal(journalPath, &journal) != FILEIO_OK) {
        saved = errno;
        RemoveFolder(folder);
        errno = saved;
        return -1;
    }
    if (ExchangeFolders(folder, id) != 0) {
        saved = errno;
        // Not exchanged, or exchanged without the flush: either way the
        // finish below puts the old folder back in place.
        FinishKeyChanges();
        errno = saved;
        return -1;
    }
    unsigned char old[PWHASH_STORED_SIZE];
    memcpy(old, IdList[n].password, sizeof old);
    memcpy(IdList[n].password, stored, PWHASH_STORED_SIZE);
    if (WriteMainFile() != FILEIO_OK) {
        // The new startup file may be in place all the same when only the
        // flush of its folder failed; the finish reads which it is.
        saved = errno;
        memcpy(IdList[n].password, old, sizeof old);
        FinishKeyChanges();
        if (memcmp(IdList[n].password, stored, PWHASH_STORED_SIZE) == 0) {
            return 0;
        }
        errno = saved;
        return -1;
    }
    // The change is made; what is left is tidying up, which the next
    // finish repeats if it is cut short.
    RemoveFolder(folder);
    FileCalls.unlinkat(AT_FDCWD, journalPath, 0);
    SyncPlannerFolder();
    return 0;
}

int KeyChangePending(const char* id)
{
    char journalPath[NAME_SIZE];
    struct stat info;
    return FormatKeyChangeName(journalPath, sizeof journalPath, id, KEYCHANGE_JOURNAL_SUFFIX) ==
               0 &&
           lstat(journalPath, &info) == 0;
}

/* Finishes or undoes the change that the journal at journalPath records. */
static void FinishKeyChange(const char* journalPath)
{
    KeyJournal journal;
    char folder[NAME_SIZE];
    if (ReadJournal(journalPath, &journal) != 0 ||
        FormatKeyChangeName(folder, sizeof folder, journal.id, KEYCHANGE_FOLDER_SUFFIX) != 0 ||
        ReadMainFile() != FILEIO_OK) {
        return; // nothing here can tell which way to go; it all stays
    }
    int n = FindIdEntry(journal.id);
    int written = n < ID_COUNT && IdList[n].id[0] != '\0' &&
                  memcmp(IdList[n].password, journal.stored, PWHASH_STORED_SIZE) == 0;
    if (!written && IsJournalFolder(journal.id, &journal) &&
        ExchangeFolders(folder, journal.id) != 0) {
        return; // the new files stay in place until the exchange works
    }
    // The folder of the other key is now the one beside the user folder:
    // the old files of a finished change, the new ones of an undone one.
    RemoveFolder(folder);
    FileCalls.unlinkat(AT_FDCWD, journalPath, 0);
    SyncPlannerFolder();
}

/* The names in the planner folder that are id followed by suffix, for
   IDs that can name a user. */
static std::vector<std::string> NamesWithSuffix(const char* suffix)
{
    std::vector<std::string> names;
    DIR* folder = opendir(".");
    if (folder == nullptr) {
        return names;
    }
    const size_t suffixLen = strlen(suffix);
    while (const struct dirent* entry = readdir(folder)) {
        size_t len = strlen(entry->d_name);
        if (len <= suffixLen || len - suffixLen > USERFIELD_SIZE ||
            strcmp(entry->d_name + len - suffixLen, suffix) != 0) {
            continue;
        }
        std::string id(entry->d_name, len - suffixLen);
        if (IsValidUserId(id.c_str())) {
            names.push_back(entry->d_name);
        }
    }
    closedir(folder);
    return names;
}

void FinishKeyChanges(void)
{
    for (const std::string& name : NamesWithSuffix(KEYCHANGE_JOURNAL_SUFFIX)) {
        FinishKeyChange(name.c_str());
    }
    // A folder of new files without its journal was cut short while it
    // was being built: the change never began.
    for (const std::string& name : NamesWithSuffix(KEYCHANGE_FOLDER_SUFFIX)) {
        std::string id = name.substr(0, name.size() - strlen(KEYCHANGE_FOLDER_SUFFIX));
        if (!KeyChangePending(id.c_str())) {
            RemoveFolder(name.c_str());
        }
    }
}
