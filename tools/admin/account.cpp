// SPDX-License-Identifier: GPL-3.0-or-later
// The user list and the logon of vorlix-admin.
#include "tools/admin/account.h"

#include <sodium.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "state/state.h"
#include "storage/pages/files.h"
#include "storage/folderlock.h"
#include "storage/keychange.h"
#include "tools/admin/admin.h"
#include "tools/admin/folder.h"
#include "tools/admin/keyring.h"
#include "tools/notes/secret.h"
#include "tools/notes/notetext.h"

/* Longer lines than this are cut; the planner keeps eight bytes anyway. */
#define PASSWORD_LINE_SIZE 256

int AdminReadList(void)
{
    if (!EnteredPlannerFolder() || ReadMainFile() != FILEIO_OK) {
        AdminError("cannot read %s/%s: %s", PlannerFolder().c_str(), MAINFILE_NAME,
                   strerror(errno));
        return ADMIN_FAILED;
    }
    return ADMIN_OK;
}

std::string EntryId(const IdEntry* entry)
{
    return std::string(entry->id, strnlen(entry->id, sizeof entry->id));
}

/* Takes the key of the pages from the keyring, when it holds one for the
   user's current password. 1 when it did. */
static int LogonFromKeyring(AdminUser* user)
{
    Secret<KeyringEntry> entry;
    if (KeyringLookup(user->pages.id.c_str(), &*entry) != KEYRING_FOUND) {
        return 0;
    }
    // A key of a password changed since the login is no key.
    const int current =
        sodium_memcmp(entry->stored, IdList[user->entry].password, PWHASH_STORED_SIZE) == 0;
    if (current) {
        user->pages.key = PageKey::OfKeptByte(entry->key);
    }
    return current;
}

/* The logon; with fromKeyring, the key in the keyring serves instead of
   the password when it is there. */
static int LogOn(const char* id, const char* prompt, int fromKeyring, AdminUser* user)
{
    if (!IsValidUserId(id)) {
        AdminError("User ID not valid!");
        return ADMIN_FAILED;
    }
    char* field = AllocUserField(id);
    if (field == nullptr) {
        AdminError("out of memory");
        return ADMIN_FAILED;
    }
    user->pages.id = field;
    FreeUserField(&field);
    const char* name = user->pages.id.c_str();
    // Files of a change cut short may be scrambled with the other key;
    // only the holder of the folder lock may put them right.
    if (KeyChangePending(name)) {
        if (TryLockPlannerFolder() == 0) {
            AdminError("the password of %s is being changed: try again when that has ended", name);
            AdminLogoff(user);
            return ADMIN_FAILED;
        }
        FinishKeyChanges();
    }
    // A change of password that a writer beside the planner could not
    // see coming puts another folder in place of this one.
    MarkPages(&user->pages);
    if (AdminReadList() != ADMIN_OK) {
        AdminLogoff(user);
        return ADMIN_FAILED;
    }
    user->entry = FindIdEntry(name);
    if (user->entry == ID_COUNT || IdList[user->entry].id[0] == '\0') {
        AdminError("no user %s in %s", name, MAINFILE_NAME);
        AdminLogoff(user);
        return ADMIN_FAILED;
    }
    if (fromKeyring && LogonFromKeyring(user)) {
        HoldPages(&user->pages);
        return ADMIN_OK;
    }
    int read;
    char* password;
    {
        Secret<char[PASSWORD_LINE_SIZE]> typed;
        read = ReadPasswordAs(prompt, *typed, sizeof *typed);
        password = read == 0 ? AllocUserField(*typed) : nullptr;
    }
    if (read != 0) {
        AdminError("no password given");
        AdminLogoff(user);
        return ADMIN_FAILED;
    }
    int match = password == nullptr ? -1 : PasswordMatches(&IdList[user->entry], password);
    if (match == 1) {
        user->pages.key = PageKey::OfPassword(password);
    }
    FreeUserField(&password);
    if (match != 1) {
        AdminError(match < 0 ? "Password could not be checked!" : "Password not valid!");
        AdminLogoff(user);
        return ADMIN_FAILED;
    }
    // Every page of the command goes through one descriptor of the folder;
    // a user without a folder yet has it held once it is made.
    HoldPages(&user->pages);
    return ADMIN_OK;
}

int AdminLogon(const char* id, AdminUser* user)
{
    return LogOn(id, "Password: ", 1, user);
}

int AdminLogonAs(const char* id, const char* prompt, AdminUser* user)
{
    return LogOn(id, prompt, 0, user);
}

int AdminLockFolder(const char* before)
{
    if (TryLockPlannerFolder() == 0) {
        char holder[64];
        PlannerFolderHolder(holder, sizeof holder);
        if (holder[0] != '\0') {
            AdminError("%s is running in this folder: wait until it has finished before %s", holder,
                       before);
        } else {
            AdminError("Vorlix to Do is running in this folder: quit it before %s", before);
        }
        return ADMIN_FAILED;
    }
    return ADMIN_OK;
}

int AdminLockFolderForList(const char* before)
{
    if (AdminLockFolder(before) != ADMIN_OK) {
        return ADMIN_FAILED;
    }
    RemoveStaleTempFiles(".", IsPlannerFolderFile);
    FinishKeyChanges();
    return ADMIN_OK;
}

int AdminStoreKey(const AdminUser* user)
{
    Secret<KeyringEntry> entry;
    entry->key = user->pages.key.KeptByte();
    memcpy(entry->stored, IdList[user->entry].password, PWHASH_STORED_SIZE);
    const char* why = nullptr;
    int stored = KeyringStore(user->pages.id.c_str(), &*entry, &why);
    if (stored != KEYRING_FOUND) {
        AdminError("cannot keep the key of %s in the keyring: %s", user->pages.id.c_str(), why);
        return ADMIN_FAILED;
    }
    return ADMIN_OK;
}

void AdminLogoff(AdminUser* user)
{
    user->pages.folder.Release();
    user->pages.key = PageKey();
}
