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
#include "tools/admin/admin.h"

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

int AdminLogon(const char* id)
{
    return AdminLogonAs(id, "Password: ");
}

int AdminLogonAs(const char* id, const char* prompt)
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
    return ADMIN_OK;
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

void AdminLogoff(void)
{
    FreeUserField(&UserID);
    FreeUserField(&Password);
    free(FileName);
    FileName = nullptr;
}
