// SPDX-License-Identifier: GPL-3.0-or-later
// passwd: a new password for a listed user. The startup file holds only
// the password's hash, but the text key of every user file comes from the
// password's first two bytes: when that key changes, every file of the
// user folder is re-scrambled, in a complete copy that takes the folder's
// place in one step (see storage/keychange.h).
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/notes/page.h"
#include "state/state.h"
#include "storage/pages/files.h"
#include "storage/pages/foldernames.h"
#include "storage/pages/pageconflicts.h"
#include "storage/pages/pageevents.h"
#include "storage/pages/pagenames.h"
#include "storage/keychange.h"
#include "storage/pwhash.h"
#include "storage/recovery.h"
#include "storage/userlist.h"
#include "tools/admin/account.h"
#include "tools/admin/admin.h"
#include "tools/admin/args.h"
#include "tools/admin/keyring.h"
#include "tools/notes/dates.h"
#include "tools/notes/secret.h"

/* Longer lines than this are cut, and refused as too long. */
#define NEW_PASSWORD_LINE_SIZE 256

/* Asks for the new password twice into typed. ADMIN_OK, or ADMIN_FAILED
   after a message. */
static int ReadNewPassword(char* typed, size_t size)
{
    Secret<char[NEW_PASSWORD_LINE_SIZE]> again;
    int result = ADMIN_OK;
    if (ReadPasswordAs("New password: ", typed, size) != 0 ||
        ReadPasswordAs("New password again: ", *again, sizeof *again) != 0) {
        AdminError("no new password given");
        result = ADMIN_FAILED;
    } else if (strcmp(typed, *again) != 0) {
        AdminError("the new passwords differ");
        result = ADMIN_FAILED;
    } else if (strlen(typed) > USERFIELD_SIZE) {
        AdminError("a password holds at most %d bytes", USERFIELD_SIZE);
        result = ADMIN_FAILED;
    }
    return result;
}

/* The bytes of a file of the user folder, through the one open. */
static int ReadWhole(int fd, std::vector<unsigned char>* data)
{
    unsigned char chunk[1 << 14];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            return 0;
        }
        data->insert(data->end(), chunk, chunk + n);
    }
}

/* Writes one file of the new folder with the owner, mode and times of the
   old one: the planner, run by the user, must go on writing there even
   when someone else changed the password. The files are flushed to disk
   afterwards, all at once. */
static int WriteCopy(const std::string& path, const std::vector<unsigned char>& data,
                     const struct stat* like)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return -1;
    }
    size_t done = 0;
    int failed = 0;
    while (done < data.size() && !failed) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        failed = n <= 0;
        done += n > 0 ? static_cast<size_t>(n) : 0;
    }
    // The owner first: a change of owner clears the set-ID bits of a mode.
    const struct timespec times[2] = {like->st_atim, like->st_mtim};
    failed = failed || fchown(fd, like->st_uid, like->st_gid) != 0 ||
             fchmod(fd, like->st_mode & 07777) != 0 || futimens(fd, times) != 0;
    int saved = errno;
    if (close(fd) != 0 && !failed) {
        return -1;
    }
    errno = saved;
    return failed ? -1 : 0;
}

/* Copies one entry of the user folder into the new folder, a user file,
   the conflict record and a record of events re-scrambled. ADMIN_OK, or ADMIN_FAILED after a
   message. */
static int CopyEntry(const AdminUser* user, const FolderEntry& entry, const char* folder,
                     const PageKey& key)
{
    const std::string from = user->pages.id + "/" + entry.name;
    int fd = open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        // Anything but a plain file cannot be carried over whole.
        int saved = errno;
        if (fd >= 0) {
            close(fd);
        }
        AdminError("cannot change the text key of %s: %s", from.c_str(),
                   fd < 0 && saved != ELOOP ? strerror(saved) : "it is no plain file");
        return ADMIN_FAILED;
    }
    std::vector<unsigned char> data;
    int readFailed = ReadWhole(fd, &data);
    int saved = errno;
    close(fd);
    if (readFailed != 0) {
        AdminError("cannot read %s: %s", from.c_str(), strerror(saved));
        return ADMIN_FAILED;
    }
    if (entry.isUserFile || IsRecoveryCopyName(user->pages.id.c_str(), entry.name.c_str())) {
        user->pages.key.Rekey(key, data.data(), data.size());
    } else if (entry.name == PAGE_CONFLICTS_NAME) {
        RekeyPageConflicts(user->pages.key, key, data.data(), data.size());
    } else if (IsPageEventsFileName(user->pages.id.c_str(), entry.name.c_str())) {
        RekeyPageEvents(user->pages.key, key, data.data(), data.size());
    }
    const std::string to = std::string(folder) + "/" + entry.name;
    if (WriteCopy(to, data, &info) != 0) {
        AdminError("cannot write %s: %s", to.c_str(), strerror(errno));
        return ADMIN_FAILED;
    }
    return ADMIN_OK;
}

/* Builds the folder of new files: every file of the user folder, the user
   files, the conflict record and the records of events re-scrambled from the old key to the new,
   all flushed to disk.
   ADMIN_OK, or ADMIN_FAILED after a message with no new folder left. */
static int BuildNewFolder(const AdminUser* user, const char* folder, const struct stat* userFolder,
                          const PageKey& key)
{
    if (mkdir(folder, 0700) != 0) {
        AdminError("cannot make the folder %s: %s", folder, strerror(errno));
        return ADMIN_FAILED;
    }
    if (chown(folder, userFolder->st_uid, userFolder->st_gid) != 0 ||
        chmod(folder, userFolder->st_mode & 07777) != 0) {
        AdminError("cannot make the folder %s: %s", folder, strerror(errno));
        std::filesystem::remove_all(folder);
        return ADMIN_FAILED;
    }
    std::vector<FolderEntry> entries;
    int result = ListUserFolder(user->pages.id.c_str(), &entries) == 0 ? ADMIN_OK : ADMIN_FAILED;
    if (result != ADMIN_OK) {
        AdminError("cannot read the folder %s: %s", user->pages.id.c_str(), strerror(errno));
    }
    for (size_t i = 0; i < entries.size() && result == ADMIN_OK; i++) {
        result = CopyEntry(user, entries[i], folder, key);
    }
    // Every file is flushed itself, many at once (a year of pages is
    // hundreds of files, the whole window 36,525), then the folder that
    // names them.
    std::vector<std::string> names;
    for (const FolderEntry& entry : entries) {
        names.push_back(entry.name);
    }
    int fd = result == ADMIN_OK ? open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (result == ADMIN_OK &&
        (fd < 0 || FlushFiles(fd, names) != FILEIO_OK || FileCalls.fsync(fd) != 0)) {
        AdminError("cannot write the folder %s: %s", folder, strerror(errno));
        result = ADMIN_FAILED;
    }
    if (fd >= 0) {
        close(fd);
    }
    if (result != ADMIN_OK) {
        std::filesystem::remove_all(folder);
    }
    return result;
}

/* Stores the new hash in the user's entry: with the user files
   re-scrambled when the key changes and the user has a folder. The user's
   pages then have the new key. */
static int ChangePassword(AdminUser* user, const char* typed)
{
    const int n = user->entry;
    const char* id = user->pages.id.c_str();
    unsigned char stored[PWHASH_STORED_SIZE];
    if (HashPassword(IdList[n].id, typed, stored) != 0) {
        AdminError("Password could not be checked!");
        return ADMIN_FAILED;
    }
    Secret<char[USERFIELD_SIZE + 1]> field;
    memcpy(*field, typed, strnlen(typed, USERFIELD_SIZE));
    const PageKey key = PageKey::OfPassword(*field);
    struct stat userFolder;
    if (key == user->pages.key || lstat(id, &userFolder) != 0) {
        memcpy(IdList[n].password, stored, sizeof stored);
        if (WriteMainFile() != FILEIO_OK) {
            AdminError("cannot write %s: %s", MAINFILE_NAME, strerror(errno));
            return ADMIN_FAILED;
        }
        user->pages.key = key;
        return ADMIN_OK;
    }
    if (!S_ISDIR(userFolder.st_mode)) {
        AdminError("cannot change the text key: %s is no folder", id);
        return ADMIN_FAILED;
    }
    char folder[64];
    FormatKeyChangeName(folder, sizeof folder, id, KEYCHANGE_FOLDER_SUFFIX);
    RemoveStaleTempFiles(id, [id](const char* target) { return IsUserFolderFileName(id, target); });
    if (BuildNewFolder(user, folder, &userFolder, key) != ADMIN_OK) {
        return ADMIN_FAILED;
    }
    if (CommitKeyChange(n, stored) != 0) {
        AdminError("cannot change the password of %s: %s", id, strerror(errno));
        return ADMIN_FAILED;
    }
    user->pages.key = key;
    return ADMIN_OK;
}

int AdminPasswd(int argc, char** argv)
{
    const char* id = nullptr;
    const ArgOption options[] = {{nullptr}};
    const char** const positionals[] = {&id, nullptr};
    if (ReadArgs("passwd", "ID", argc, argv, options, positionals, "a user ID") != ADMIN_OK) {
        return ADMIN_USAGE;
    }
    // The planner writes the whole user list when it quits, and would
    // write the old password back over the new one.
    if (AdminLockFolderForList("changing a password") != ADMIN_OK) {
        return ADMIN_FAILED;
    }
    AdminUser user;
    if (AdminLogonAs(id, "Old password: ", &user) != ADMIN_OK) {
        return ADMIN_FAILED;
    }
    const char* name = user.pages.id.c_str();
    if (KeyChangePending(name)) {
        AdminError("an earlier change of the password of %s cannot be finished", name);
        AdminLogoff(&user);
        return ADMIN_FAILED;
    }
    Secret<char[NEW_PASSWORD_LINE_SIZE]> typed;
    int result = ReadNewPassword(*typed, sizeof *typed);
    // A sync or an import may write the user's pages beside the planner;
    // the new folder is built and put in place while none does.
    // A user who never saved a page has no folder to lock.
    const int locked = result == ADMIN_OK && LockPages(&user.pages);
    if (result == ADMIN_OK && !locked && errno != ENOENT) {
        AdminError("cannot change the password of %s: %s", name,
                   errno == EBUSY ? "its notes are being written: try again" : strerror(errno));
        result = ADMIN_FAILED;
    } else if (result == ADMIN_OK) {
        result = ChangePassword(&user, *typed);
    }
    if (locked) {
        UnlockPages(&user.pages);
    }
    // A key kept in the keyring by a login is replaced by the new one.
    Secret<KeyringEntry> kept;
    if (result == ADMIN_OK && KeyringLookup(name, &*kept) == KEYRING_FOUND) {
        result = AdminStoreKey(&user);
    }
    AdminLogoff(&user);
    return result;
}
