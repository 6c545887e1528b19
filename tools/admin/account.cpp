// SPDX-License-Identifier: GPL-3.0-or-later
// The user list and the logon of vorlix-admin.
#include "tools/admin/account.h"

#include <sodium.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "state/state.h"
#include "storage/fileio.h"
#include "storage/folderlock.h"
#include "storage/keychange.h"
#include "storage/userfile.h"
#include "storage/userlock.h"
#include "tools/admin/admin.h"
#include "tools/admin/keyring.h"
#include "tools/notes/notetext.h"

/* Longer lines than this are cut; the planner keeps eight bytes anyway. */
#define PASSWORD_LINE_SIZE 256

int AdminReadList(void)
{
    if (ReadMainFile() != FILEIO_OK) {
        AdminError("cannot read %s: %s", MAINFILE_NAME, strerror(errno));
        return ADMIN_FAILED;
    }
    return ADMIN_OK;
}

std::string EntryId(const IdEntry* entry)
{
    return std::string(entry->id, strnlen(entry->id, sizeof entry->id));
}

/* Sets Password to a stand-in of the key in the keyring, when there is
   one for entry n: its first byte is the key and its second zero, which
   gives the same text key. 1 when it did. */
static int LogonFromKeyring(int n)
{
    KeyringEntry entry;
    if (KeyringLookup(UserID, &entry) != KEYRING_FOUND) {
        return 0;
    }
    // A key of a password changed since the login is no key.
    int current = sodium_memcmp(entry.stored, IdList[n].password, PWHASH_STORED_SIZE) == 0;
    char standIn[USERFIELD_SIZE + 1] = {static_cast<char>(entry.key)};
    Password = current ? AllocUserField(standIn) : nullptr;
    sodium_memzero(standIn, sizeof standIn);
    sodium_memzero(&entry, sizeof entry);
    return Password != nullptr;
}

/* The logon; with fromKeyring, the key in the keyring serves instead of
   the password when it is there. */
static int LogOn(const char* id, const char* prompt, int fromKeyring)
{
    if (!IsValidUserId(id)) {
        AdminError("User ID not valid!");
        return ADMIN_FAILED;
    }
    UserID = AllocUserField(id);
    if (UserID == nullptr) {
        AdminError("out of memory");
        return ADMIN_FAILED;
    }
    // Files of a change cut short may be scrambled with the other key;
    // only the holder of the folder lock may put them right.
    if (KeyChangePending(UserID)) {
        if (TryLockPlannerFolder() == 0) {
            AdminError("the password of %s is being changed: try again when that has ended",
                       UserID);
            AdminLogoff();
            return ADMIN_FAILED;
        }
        FinishKeyChanges();
    }
    // A change of password that a writer beside the planner could not
    // see coming puts another folder in place of this one.
    NoteUserFolder();
    if (AdminReadList() != ADMIN_OK) {
        AdminLogoff();
        return ADMIN_FAILED;
    }
    int n = FindIdEntry(UserID);
    if (n == ID_COUNT || IdList[n].id[0] == '\0') {
        AdminError("no user %s in %s", UserID, MAINFILE_NAME);
        AdminLogoff();
        return ADMIN_FAILED;
    }
    if (fromKeyring && LogonFromKeyring(n)) {
        return ADMIN_OK;
    }
    char typed[PASSWORD_LINE_SIZE];
    int read = ReadPasswordAs(prompt, typed, sizeof typed);
    Password = read == 0 ? AllocUserField(typed) : nullptr;
    sodium_memzero(typed, sizeof typed);
    if (read != 0) {
        AdminError("no password given");
        AdminLogoff();
        return ADMIN_FAILED;
    }
    int match = Password == nullptr ? -1 : PasswordMatches(&IdList[n], Password);
    if (match != 1) {
        AdminError(match < 0 ? "Password could not be checked!" : "Password not valid!");
        AdminLogoff();
        return ADMIN_FAILED;
    }
    // Every page of the command goes through one descriptor of the folder;
    // a user without a folder yet has it held once it is made.
    HoldFolder(UserID);
    return ADMIN_OK;
}

int AdminLogon(const char* id)
{
    return LogOn(id, "Password: ", 1);
}

int AdminLogonAs(const char* id, const char* prompt)
{
    return LogOn(id, prompt, 0);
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

int AdminStoreKey(void)
{
    KeyringEntry entry;
    entry.key = TextKey();
    memcpy(entry.stored, IdList[FindIdEntry(UserID)].password, PWHASH_STORED_SIZE);
    const char* why = nullptr;
    int stored = KeyringStore(UserID, &entry, &why);
    sodium_memzero(&entry, sizeof entry);
    if (stored != KEYRING_FOUND) {
        AdminError("cannot keep the key of %s in the keyring: %s", UserID, why);
        return ADMIN_FAILED;
    }
    return ADMIN_OK;
}

void ReportReplaced(void)
{
    if (ConflictCount > 0) {
        AdminError("%s was also changed by another program; these of its notes were replaced: %s",
                   FileName, PrintableNote(ConflictText("; ")).c_str());
    }
}

void AdminLogoff(void)
{
    ReleaseFolder();
    FreeUserField(&UserID);
    FreeUserField(&Password);
    free(FileName);
    FileName = nullptr;
}
