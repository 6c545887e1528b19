// SPDX-License-Identifier: GPL-3.0-or-later
// vorlix-admin login and logout: the key of a user's notes in the
// desktop's keyring, for the commands that read and write them.
#include <cstdio>

#include "storage/userlist.h"
#include "tools/admin/account.h"
#include "tools/admin/admin.h"
#include "tools/admin/args.h"
#include "tools/admin/keyring.h"

// Login and logout each read one user ID through a shared argument reader and answer with an exit
// status. Login checks the password, has the key of the user it logged on stored, and ends that
// logon whether or not the storing worked. Logout asks for no password: it checks the ID, removes
// the entry and turns the keyring's answer into a message and a status.
static int ReadId(const char* command, int argc, char** argv, const char** id)
{
    const ArgOption options[] = {{nullptr}};
    const char** const positionals[] = {id, nullptr};
    return ReadArgs(command, "ID", argc, argv, options, positionals, "a user ID");
}

int AdminLogin(int argc, char** argv)
{
    const char* id = nullptr;
    if (ReadId("login", argc, argv, &id) != ADMIN_OK) {
        return ADMIN_USAGE;
    }
    AdminUser user;
    if (AdminLogonAs(id, "Password: ", &user) != ADMIN_OK) {
        return ADMIN_FAILED;
    }
    int result = AdminStoreKey(&user);
    if (result == ADMIN_OK) {
        printf("%s: the key of the notes is in the keyring until logout\n", user.pages.id.c_str());
    }
    // Reached after a failed store too; a new early return between the logon and here would have
    // to log off itself.
    AdminLogoff(&user);
    return result;
}

int AdminLogout(int argc, char** argv)
{
    const char* id = nullptr;
    if (ReadId("logout", argc, argv, &id) != ADMIN_OK) {
        return ADMIN_USAGE;
    }
    if (!IsValidUserId(id)) {
        AdminError("User ID not valid!");
        return ADMIN_FAILED;
    }
    switch (KeyringClear(id)) {
    case KEYRING_FOUND:
        printf("%s: the key of the notes is no longer in the keyring\n", id);
        return ADMIN_OK;
    // A missing entry counts as success, so logging out twice in a row is no error.
    case KEYRING_NONE:
        printf("%s: the keyring held no key of the notes\n", id);
        return ADMIN_OK;
    case KEYRING_LOCKED:
        AdminError("the keyring is locked: the key of the notes of %s stays in it; unlock the "
                   "keyring and log out again",
                   id);
        return ADMIN_FAILED;
    default:
        AdminError("no keyring answers: nothing removed");
        return ADMIN_FAILED;
    }
}
