// SPDX-License-Identifier: GPL-3.0-or-later
// check: every file of the planner folder that is not as the planner
// writes it, one line each on standard output. Nothing is changed.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/notes/page.h"
#include "state/state.h"
#include "storage/pages/files.h"
#include "storage/pages/foldernames.h"
#include "storage/pages/pageconflicts.h"
#include "storage/pages/pageevents.h"
#include "storage/keychange.h"
#include "storage/recovery.h"
#include "tools/admin/account.h"
#include "tools/admin/admin.h"
#include "tools/admin/args.h"
#include "tools/notes/dates.h"
#include "tools/caldav/syncconfig.h"
#include "tools/caldav/syncstate.h"

/* The number of lines reported so far. */
static int Reported = 0;

static void Report(const std::string& path, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

static void Report(const std::string& path, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    printf("%s: ", path.c_str());
    vprintf(format, args);
    putchar('\n');
    va_end(args);
    Reported++;
}

/* Reports a planner file or folder that other users may read or change:
   notes and the user list are the user's own. */
static void CheckPrivate(const std::string& path)
{
    struct stat info;
    if (lstat(path.c_str(), &info) == 0 && (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        Report(path, "open to other users (mode %04o): chmod go= %s", info.st_mode & 07777,
               path.c_str());
    }
}

/* The size of a file, or -1 when it cannot be read. */
static long FileSize(const std::string& path)
{
    std::error_code error;
    uintmax_t size = std::filesystem::file_size(path, error);
    return error ? -1 : static_cast<long>(size);
}

/* The entries of the list: each one behind an empty entry, each ID that
   cannot name a folder and each ID listed twice. */
static void CheckList(void)
{
    long size = FileSize(MAINFILE_NAME);
    if (size != MAINFILE_SIZE) {
        Report(MAINFILE_NAME, "%ld bytes, not %d", size, MAINFILE_SIZE);
    }
    CheckPrivate(MAINFILE_NAME);
    int gap = -1;
    for (int n = 0; n < ID_COUNT; n++) {
        if (IdList[n].id[0] == '\0') {
            gap = gap < 0 ? n : gap;
            continue;
        }
        std::string id = EntryId(&IdList[n]);
        if (gap >= 0) {
            Report(MAINFILE_NAME, "entry %d (%s) lies behind the empty entry %d", n + 1, id.c_str(),
                   gap + 1);
        }
        if (!IsValidUserId(id.c_str())) {
            Report(MAINFILE_NAME, "entry %d holds no valid user ID", n + 1);
        }
        for (int k = 0; k < n; k++) {
            if (strncmp(IdList[k].id, IdList[n].id, sizeof IdList[n].id) == 0) {
                Report(MAINFILE_NAME, "entry %d (%s) repeats entry %d", n + 1, id.c_str(), k + 1);
                break;
            }
        }
    }
}

/* A user file: what makes it no whole page, which no program reads or
   writes then, and the index of each whole record that is out of order. */
static void CheckUserFile(const std::string& path)
{
    unsigned char data[PAGE_FILE_SIZE];
    size_t got = 0;
    if (ReadSmallFile(path.c_str(), data, sizeof data, &got) != FILEIO_OK) {
        Report(path, "cannot be read: %s", strerror(errno));
        return;
    }
    const long size = FileSize(path);
    const std::vector<std::string> faults =
        PageFaults(data, size >= 0 ? static_cast<size_t>(size) : got);
    for (const std::string& fault : faults) {
        Report(path, "%s", fault.c_str());
    }
    if (!faults.empty()) {
        Report(path, "no whole page, so the planner and vorlix-admin leave its day alone: %s",
               PAGE_RECOVERY);
    }
    CheckPrivate(path);
    for (int k = 0; k < PAGE_SLOTS && static_cast<size_t>(k + 1) * PAGE_RECORD_SIZE <= got; k++) {
        const int32_t index = PageRecordIndex(data, k);
        if (index >= 0 && index < PAGE_SLOTS && index != k) {
            Report(path, "record %d: index %d out of order", k, index);
        }
    }
}

/* The state that sync keeps beside the user files. */
static void CheckSyncState(PageStore* pages, const std::string& path)
{
    SyncState state;
    std::string why;
    if (ReadSyncState(pages, &state, &why) != 0) {
        Report(path, "no sync state: %s", why.c_str());
    }
}

/* How the user syncs, kept beside the state. */
static void CheckSyncConfig(PageStore* pages, const std::string& path)
{
    SyncConfig config;
    std::string why;
    if (ReadSyncConfig(pages, &config, &why) < 0) {
        Report(path, "no sync configuration: %s", why.c_str());
    }
}

/* The record of the other writers' notes that the planner's saves kept
   their own over. */
static void CheckPageConflicts(PageStore* pages, const std::string& path)
{
    std::vector<PageConflict> conflicts;
    if (ReadPageConflicts(pages, &conflicts) != FILEIO_OK) {
        Report(path, "no conflict record: %s", strerror(errno));
    }
    CheckPrivate(path);
}

/* The record of a date's events beside its page: what makes it no whole
   record, which the planner and the tools then leave alone. */
static void CheckPageEvents(const std::string& path)
{
    std::vector<unsigned char> data(PAGE_EVENTS_FILE_MAX + 1);
    size_t got = 0;
    if (ReadSmallFile(path.c_str(), data.data(), data.size(), &got) != FILEIO_OK) {
        Report(path, "cannot be read: %s", strerror(errno));
        return;
    }
    std::vector<PageEvent> events;
    std::string why;
    if (got > PAGE_EVENTS_FILE_MAX) {
        Report(path, "no record of events: %ld bytes, more than a record holds", FileSize(path));
    } else if (DecodePageEvents(data.data(), got, PageKey(), &events, &why) != 0) {
        Report(path, "no record of events: %s", why.c_str());
    }
    CheckPrivate(path);
}

/* The folder of the user id: every name that is no user file of a date of
   the window, and every user file. */
static void CheckUserFolder(const std::string& id)
{
    std::vector<FolderEntry> entries;
    if (ListUserFolder(id.c_str(), &entries) != 0) {
        Report(id + "/", "cannot be read: %s", strerror(errno));
        return;
    }
    CheckPrivate(id);
    PageStore pages;
    pages.id = id;
    for (const FolderEntry& entry : entries) {
        std::string path = id + "/" + entry.name;
        if (entry.isUserFile) {
            CheckUserFile(path);
        } else if (entry.name == SYNC_STATE_NAME) {
            CheckSyncState(&pages, path);
        } else if (entry.name == SYNC_CONFIG_NAME) {
            CheckSyncConfig(&pages, path);
        } else if (entry.name == SYNC_LOCK_NAME) {
            CheckPrivate(path);
        } else if (entry.name == PAGE_CONFLICTS_NAME) {
            CheckPageConflicts(&pages, path);
        } else if (entry.isEventsFile) {
            CheckPageEvents(path);
        } else if (IsRecoveryCopyName(id.c_str(), entry.name.c_str())) {
            CheckPrivate(path);
        } else {
            Report(path, "no user file of a date 1995-2094 for %s", id.c_str());
        }
    }
}

/* 1 when name is the ID of an entry of the list. */
static int IsListed(const std::string& name)
{
    for (int n = 0; n < ID_COUNT; n++) {
        if (IdList[n].id[0] != '\0' && EntryId(&IdList[n]) == name) {
            return 1;
        }
    }
    return 0;
}

/* 1 when name is that of the folder a removed user's notes are kept in:
   "ID.removed-YYYYMMDD", perhaps with "-N" behind it. */
static int IsKeptFolder(const std::string& name)
{
    static const char mark[] = REMOVED_FOLDER_MARK;
    size_t at = name.rfind(mark);
    if (at == std::string::npos || at > USERFIELD_SIZE ||
        !IsValidUserId(name.substr(0, at).c_str())) {
        return 0;
    }
    const std::string rest = name.substr(at + sizeof mark - 1);
    const size_t day = strspn(rest.c_str(), "0123456789");
    if (day != 8) {
        return 0;
    }
    const size_t more = strspn(rest.c_str() + day + 1, "0123456789");
    return rest.size() == day || (rest[day] == '-' && more > 0 && rest.size() == day + 1 + more);
}

/* 1 when name is that of a core dump as the system names it in the
   folder of the program that ended: "core" or "core.<something>". */
static int IsCoreName(const std::string& name)
{
    return name == "core" || name.rfind("core.", 0) == 0;
}

/* The core dumps in the planner folder, which the planner and vorlix-admin
   never leave (they allow none) but another program may have; every folder
   of the planner folder: of a listed user, checked; the kept notes of a
   removed user, passed over; else reported. */
static int CheckFolders(void)
{
    std::error_code error;
    std::vector<std::string> names, cores;
    for (const auto& item : std::filesystem::directory_iterator(".", error)) {
        const std::string name = item.path().filename().string();
        if (item.is_directory(error)) {
            names.push_back(name);
        } else if (IsCoreName(name) && item.is_regular_file(error)) {
            cores.push_back(name);
        }
    }
    if (error) {
        AdminError("cannot read the planner folder: %s", error.message().c_str());
        return ADMIN_FAILED;
    }
    std::sort(cores.begin(), cores.end());
    for (const std::string& name : cores) {
        Report(name, "a core dump, which may hold a password and notes: rm %s", name.c_str());
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (IsKeptFolder(name)) {
            continue;
        }
        const size_t suffix = strlen(KEYCHANGE_FOLDER_SUFFIX);
        if (name.size() > suffix &&
            name.compare(name.size() - suffix, suffix, KEYCHANGE_FOLDER_SUFFIX) == 0) {
            Report(name + "/",
                   "left by a change of password cut short; the next passwd or start of "
                   "the planner puts it right");
            continue;
        }
        if (!IsListed(name)) {
            Report(name + "/", "folder of no registered user");
            continue;
        }
        CheckUserFolder(name);
    }
    return ADMIN_OK;
}

int AdminCheck(int argc, char** argv)
{
    if (ReadNoArgs("check", argc, argv) != ADMIN_OK) {
        return ADMIN_USAGE;
    }
    if (AdminReadList() != ADMIN_OK) {
        return ADMIN_FAILED;
    }
    CheckList();
    if (CheckFolders() != ADMIN_OK) {
        return ADMIN_FAILED;
    }
    return Reported == 0 ? ADMIN_OK : ADMIN_FAILED;
}
