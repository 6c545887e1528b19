// SPDX-License-Identifier: GPL-3.0-or-later
// remove: a user leaves the list, and the place becomes free. The logon
// check stops at the first empty entry, so the later entries move up to
// keep the list without a gap. The user folder is kept under a name that
// no user ID can have, or deleted when asked.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include "storage/pages/files.h"
#include "storage/pages/foldernames.h"
#include "storage/userlist.h"
#include "tools/admin/account.h"
#include "tools/admin/admin.h"
#include "tools/admin/args.h"
#include "tools/admin/keyring.h"

/* A user removed twice on one day keeps both folders: "-2" and on. */
#define KEPT_NAME_ATTEMPTS 100

typedef struct RemoveRequest {
    const char* id;
    int deleteNotes;
} RemoveRequest;

static int ParseRemove(int argc, char** argv, RemoveRequest* request)
{
    *request = RemoveRequest{nullptr, 0};
    const ArgOption options[] = {
        {"--delete-notes", ARG_FLAG, &request->deleteNotes},
        {nullptr},
    };
    const char** const positionals[] = {&request->id, nullptr};
    return ReadArgs("remove", "ID", argc, argv, options, positionals, "a user ID");
}

/* "ID.removed-YYYYMMDD" of today, or with "-N" behind it when that name is
   taken; empty when every name is taken. */
static std::string KeptName(const std::string& id)
{
    time_t now = time(nullptr);
    struct tm today;
    localtime_r(&now, &today);
    char day[16];
    strftime(day, sizeof day, "%Y%m%d", &today);
    const std::string base = id + REMOVED_FOLDER_MARK + day;
    for (int n = 1; n <= KEPT_NAME_ATTEMPTS; n++) {
        std::string name = n == 1 ? base : base + "-" + std::to_string(n);
        struct stat info;
        if (lstat(name.c_str(), &info) != 0 && errno == ENOENT) {
            return name;
        }
    }
    return std::string();
}

/* On a terminal, 1 when the user answers yes; elsewhere always 1. */
static int Confirmed(const std::string& id, const std::string& kept, int deleteNotes)
{
    if (!isatty(STDIN_FILENO)) {
        return 1;
    }
    if (deleteNotes) {
        fprintf(stderr, "Remove the user %s and delete all of their notes? [y/N] ", id.c_str());
    } else {
        fprintf(stderr, "Remove the user %s? The notes are kept in %s. [y/N] ", id.c_str(),
                kept.c_str());
    }
    fflush(stderr);
    char answer[16];
    if (fgets(answer, sizeof answer, stdin) == nullptr) {
        return 0;
    }
    return strcmp(answer, "y\n") == 0 || strcmp(answer, "Y\n") == 0 || strcmp(answer, "yes\n") == 0;
}

/* Entry n leaves the list; the later entries move up one place. */
static void DropEntry(int n)
{
    memmove(&IdList[n], &IdList[n + 1], sizeof(IdEntry) * (ID_COUNT - n - 1));
    memset(&IdList[ID_COUNT - 1], 0, sizeof(IdEntry));
}

/* The folder first, under its new name, so that the same ID registered
   again never meets the old notes; then the list. A run cut short between
   the two leaves the user listed, and a second run finishes the work. */
static int RemoveUser(const RemoveRequest* request, int n, const std::string& id)
{
    const std::string kept = KeptName(id);
    if (kept.empty()) {
        AdminError("cannot find a free name for the folder of %s", id.c_str());
        return ADMIN_FAILED;
    }
    if (!Confirmed(id, kept, request->deleteNotes)) {
        AdminError("nothing removed");
        return ADMIN_FAILED;
    }
    struct stat info;
    const int hasFolder = lstat(id.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    if (hasFolder && rename(id.c_str(), kept.c_str()) != 0) {
        AdminError("cannot rename %s to %s: %s", id.c_str(), kept.c_str(), strerror(errno));
        return ADMIN_FAILED;
    }
    DropEntry(n);
    if (WriteMainFile() != FILEIO_OK) {
        AdminError("cannot write %s: %s", MAINFILE_NAME, strerror(errno));
        if (hasFolder) {
            rename(kept.c_str(), id.c_str());
        }
        return ADMIN_FAILED;
    }
    if (hasFolder && request->deleteNotes) {
        std::error_code error;
        std::filesystem::remove_all(kept, error);
        if (error) {
            AdminError("cannot delete %s: %s", kept.c_str(), error.message().c_str());
            return ADMIN_FAILED;
        }
    }
    if (hasFolder && !request->deleteNotes) {
        printf("The notes of %s are kept in %s.\n", id.c_str(), kept.c_str());
    }
    // The key of the notes goes with the user; no keyring is no key.
    if (KeyringClear(id.c_str()) == KEYRING_FOUND) {
        printf("%s: the key of the notes is no longer in the keyring\n", id.c_str());
    }
    return ADMIN_OK;
}

int AdminRemove(int argc, char** argv)
{
    RemoveRequest request;
    if (ParseRemove(argc, argv, &request) != ADMIN_OK) {
        return ADMIN_USAGE;
    }
    if (!IsValidUserId(request.id)) {
        AdminError("User ID not valid!");
        return ADMIN_FAILED;
    }
    // The planner writes its whole list when it quits, and would bring
    // the user back.
    if (AdminLockFolderForList("removing a user") != ADMIN_OK) {
        return ADMIN_FAILED;
    }
    if (AdminReadList() != ADMIN_OK) {
        return ADMIN_FAILED;
    }
    int n = FindIdEntry(request.id);
    if (n == ID_COUNT || IdList[n].id[0] == '\0' || strlen(request.id) > sizeof IdList[n].id) {
        AdminError("no user %s in %s", request.id, MAINFILE_NAME);
        return ADMIN_FAILED;
    }
    return RemoveUser(&request, n, EntryId(&IdList[n]));
}
