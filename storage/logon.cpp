// SPDX-License-Identifier: GPL-3.0-or-later
// The logon check: admits a listed user with the right password and
// registers a new one while the list has room.
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "state/state.h"
#include "storage/pages/files.h"
#include "storage/pages/foldernames.h"
#include "storage/pwhash.h"
#include "storage/userfile.h"
#include "storage/userlist.h"

/* A user ID names the user's directory and begins every path of the
   user's files, so it must be one plain name inside the current
   directory: not empty, not "." or "..", no separator of either kind and
   no control character. */
int IsValidUserId(const char* id)
{
    if (id == nullptr || id[0] == '\0' || strcmp(id, ".") == 0 || strcmp(id, "..") == 0) {
        return 0;
    }
    for (size_t i = 0; i < USERFIELD_SIZE && id[i] != '\0'; i++) {
        unsigned char c = static_cast<unsigned char>(id[i]);
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) {
            return 0;
        }
    }
    return 1;
}

/* The user directory: 1 when it is there as a directory of its own (made
   now, or made before), 0 when it neither exists nor can be made, or
   something else is in its place. *made tells whether it was made now. */
static int MakeUserDir(int* made)
{
    APIRET result = DosCreateDir(UserID, nullptr);
    *made = result == NO_ERROR;
    struct stat info;
    return (result == NO_ERROR || result == ERROR_ALREADY_EXISTS) && lstat(UserID, &info) == 0 &&
           S_ISDIR(info.st_mode);
}

/* Admits the user: the user directory, then the notice. */
static int Admit(const char* notice)
{
    int made;
    MakeUserDir(&made);
    // The user's pages are read and written through one descriptor of the
    // folder for the whole session.
    HoldUserFolder();
    RemoveStaleTempFiles(UserID, [](const char* name) {
        return IsUserFileName(name) || strcmp(name, PAGE_CONFLICTS_NAME) == 0;
    });
    ShowNotice(notice);
    return 1;
}

int FindIdEntry(const char* id)
{
    int n = 0;
    while (n < ID_COUNT && IdList[n].id[0] != '\0' &&
           strncmp(IdList[n].id, id, sizeof IdList[n].id) != 0) {
        n++;
    }
    return n;
}

int PasswordMatches(const IdEntry* entry, const char* password)
{
    // The entry's id field may fill all eight bytes without a zero; the
    // hash reads at most eight bytes of it.
    unsigned char stored[PWHASH_STORED_SIZE];
    if (HashPassword(entry->id, password, stored) != 0) {
        return -1;
    }
    int same = sodium_memcmp(entry->password, stored, sizeof stored) == 0;
    sodium_memzero(stored, sizeof stored);
    return same;
}

/* The new ID whose password was typed once, and that password's stored
   form: a registration waits for the same password again. */
static char NewId[USERFIELD_SIZE];
static unsigned char NewStored[PWHASH_STORED_SIZE];

void ForgetNewId(void)
{
    sodium_memzero(NewId, sizeof NewId);
    sodium_memzero(NewStored, sizeof NewStored);
}

/* The first typing of a new user's password, or the second: 1 when the
   second agrees with the first, else 0 after the notice that asks again
   or says why not. */
static int PasswordTypedTwice(const unsigned char stored[PWHASH_STORED_SIZE])
{
    if (NewId[0] == '\0' || strncmp(NewId, UserID, sizeof NewId) != 0) {
        ForgetNewId();
        memcpy(NewId, UserID, strnlen(UserID, sizeof NewId));
        memcpy(NewStored, stored, PWHASH_STORED_SIZE);
        ShowNotice("New user: type the same password again!");
        return 0;
    }
    const int same = sodium_memcmp(NewStored, stored, PWHASH_STORED_SIZE) == 0;
    ForgetNewId();
    if (!same) {
        ShowNotice("Passwords do not match: no user added!");
    }
    return same;
}

int CheckValidUserId(void)
{
    if (!IsValidUserId(UserID)) {
        ForgetNewId();
        ShowNotice("User ID not valid!");
        return LOGON_REFUSED;
    }
    if (Password == nullptr) {
        ShowNotice("Password not valid!");
        return LOGON_REFUSED;
    }
    int n = FindIdEntry(UserID);
    if (n == ID_COUNT) {
        ForgetNewId();
        ShowNotice("User limit exceeded: Information Will NOT be saved!");
        return LOGON_REFUSED;
    }
    IdEntry* entry = &IdList[n];
    if (entry->id[0] != '\0') {
        ForgetNewId();
        int match = PasswordMatches(entry, Password);
        if (match < 0) {
            ShowNotice("Password could not be checked!");
            return LOGON_REFUSED;
        }
        if (match == 0) {
            ShowNotice("Password not valid!");
            return LOGON_PASSWORD_AGAIN;
        }
        return Admit("Access granted!");
    }
    // Anybody could log on as a user of an empty password.
    if (Password[0] == '\0') {
        ForgetNewId();
        ShowNotice("A new user needs a password: no user added!");
        return LOGON_PASSWORD_AGAIN;
    }
    unsigned char stored[PWHASH_STORED_SIZE];
    if (HashPassword(UserID, Password, stored) != 0) {
        ShowNotice("Password could not be checked!");
        return LOGON_REFUSED;
    }
    if (!PasswordTypedTwice(stored)) {
        sodium_memzero(stored, sizeof stored);
        return LOGON_PASSWORD_AGAIN;
    }
    int made;
    if (!MakeUserDir(&made)) {
        sodium_memzero(stored, sizeof stored);
        ShowNotice("User folder could not be made: no user added!");
        return LOGON_REFUSED;
    }
    strncpy(entry->id, UserID, sizeof entry->id);
    memcpy(entry->password, stored, sizeof stored);
    sodium_memzero(stored, sizeof stored);
    // The list on disk gets the new user at once: a run that ends in any
    // other way than Quit must not forget who registered in it.
    if (WriteMainFile() != FILEIO_OK) {
        memset(entry, 0, sizeof *entry);
        if (made) {
            rmdir(UserID);
        }
        ShowNotice("Error in Saving Startup File");
        return LOGON_REFUSED;
    }
    return Admit("New User Added!");
}
