// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as the startup file, then a logon with any ID and password:
// the check answers 0 or 1 with exactly one notice of its own, changes the
// list only by registering the typed ID in the first empty entry, creates
// no directory for a refused ID, and the list written at Quit reads back as
// it was; a list that the check left alone is written back byte for byte.
//
// Input: one byte with the length of the ID (0-8), the ID, one byte with
// the length of the password (0-8), the password, then the startup file.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/memfiles.h"
#include "pm/headless/headless.h"
#include "state/state.h"
#include "storage/userlist.h"

/* The user directories are made for real; they go into a scratch folder
   of the fuzzer's own under TMPDIR and are removed after each logon. */
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* tmp = getenv("TMPDIR");
    std::string folder = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") +
                         "/vorlix-logon-fuzz.XXXXXX";
    if (mkdtemp(folder.data()) == nullptr || chdir(folder.c_str()) != 0) {
        abort();
    }
    return 0;
}

/* Takes a length byte and that many bytes from the front of the input. */
static bool TakeField(const uint8_t** data, size_t* size, std::string* field)
{
    if (*size < 1) {
        return false;
    }
    size_t length = (*data)[0] % 9;
    if (*size < 1 + length) {
        return false;
    }
    field->assign(reinterpret_cast<const char*>(*data + 1), length);
    *data += 1 + length;
    *size -= 1 + length;
    return true;
}

static bool SameId(const IdEntry& entry, const char* id)
{
    return strncmp(entry.id, id, sizeof entry.id) == 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string id;
    std::string password;
    if (!TakeField(&data, &size, &id) || !TakeField(&data, &size, &password)) {
        return 0;
    }
    UseMemFiles();
    MemFiles[MAINFILE_NAME] = MemBytes(data, data + size);
    LoadMainFile();
    IdEntry before[ID_COUNT];
    memcpy(before, IdList, sizeof before);

    UserID = AllocUserField(id.c_str());
    Password = AllocUserField(password.c_str());
    FUZZ_CHECK(UserID != nullptr && Password != nullptr);
    HeadlessClearMessageBoxes();
    int result = CheckValidUserId();
    std::vector<std::string> notices = HeadlessMessageTexts();
    FUZZ_CHECK(notices.size() == 1);
    if (result == LOGON_PASSWORD_AGAIN) {
        FUZZ_CHECK(notices[0] == "Password not valid!" ||
                   notices[0] == "New user: type the same password again!" ||
                   notices[0] == "A new user needs a password: no user added!");
        FUZZ_CHECK(memcmp(before, IdList, sizeof before) == 0);
        // A new user's password typed the second time.
        if (notices[0] == "New user: type the same password again!") {
            HeadlessClearMessageBoxes();
            result = CheckValidUserId();
            notices = HeadlessMessageTexts();
            FUZZ_CHECK(notices.size() == 1 && result != LOGON_PASSWORD_AGAIN);
        }
    }
    const std::string& notice = notices[0];

    struct stat dir;
    // "." and ".." are there whatever the check did; it refuses them.
    bool made = notice != "User ID not valid!" && stat(UserID, &dir) == 0;
    if (result != LOGON_ACCEPTED) {
        FUZZ_CHECK(notice == "User ID not valid!" || notice == "Password not valid!" ||
                   notice == "A new user needs a password: no user added!" ||
                   notice == "User limit exceeded: Information Will NOT be saved!");
        FUZZ_CHECK(memcmp(before, IdList, sizeof before) == 0);
        FUZZ_CHECK(!made);
    } else {
        FUZZ_CHECK(result == 1);
        FUZZ_CHECK(made && S_ISDIR(dir.st_mode));
        FUZZ_CHECK(strchr(UserID, '/') == nullptr && strcmp(UserID, "..") != 0);
        int n = 0;
        while (n < ID_COUNT && before[n].id[0] != '\0' && !SameId(before[n], UserID)) {
            n++;
        }
        FUZZ_CHECK(n < ID_COUNT);
        if (notice == "Access granted!") {
            FUZZ_CHECK(SameId(before[n], UserID));
            FUZZ_CHECK(memcmp(before, IdList, sizeof before) == 0);
        } else {
            FUZZ_CHECK(notice == "New User Added!");
            FUZZ_CHECK(before[n].id[0] == '\0' && SameId(IdList[n], UserID));
            for (int k = 0; k < ID_COUNT; k++) {
                FUZZ_CHECK(k == n || memcmp(&before[k], &IdList[k], sizeof before[k]) == 0);
            }
        }
        FUZZ_CHECK(rmdir(UserID) == 0);
    }

    IdEntry after[ID_COUNT];
    memcpy(after, IdList, sizeof after);
    SaveMainFile();
    FUZZ_CHECK(MemFiles.size() == 1);
    const MemBytes saved = MemFiles[MAINFILE_NAME];
    FUZZ_CHECK(saved.size() == MAINFILE_SIZE);
    if (memcmp(before, after, sizeof before) == 0) {
        // Whole records of the file as they were, empty entries behind.
        size_t whole = std::min<size_t>(size, MAINFILE_SIZE) / sizeof(IdEntry) * sizeof(IdEntry);
        MemBytes expected(data, data + whole);
        expected.resize(MAINFILE_SIZE, MainFileAddend);
        FUZZ_CHECK(saved == expected);
    }
    LoadMainFile();
    FUZZ_CHECK(memcmp(after, IdList, sizeof after) == 0);

    FreeUserField(&UserID);
    FreeUserField(&Password);
    return 0;
}
