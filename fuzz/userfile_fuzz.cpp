// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a user file, read with any password: only a file of 1,820
// bytes is read, and any other is left as it is by a save; every slot of
// the loaded page is either empty or holds a zero-terminated note, and
// saving the loaded page and loading it again gives the same page, in the
// same 1,820 bytes on every save.
//
// Input: one byte with the length of the password (0-8), the password,
// then the bytes of the file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "daypage/slots.h"
#include "fuzz/check.h"
#include "fuzz/memfiles.h"
#include "state/state.h"
#include "storage/userfile.h"

static const char FuzzPath[] = "anna/a000596.dat";

/* The date of the page: 5 January 1996. */
static struct tm FuzzDate;

static bool SlotIsSound(const DataLineEntry& slot)
{
    bool empty = slot.ptl.x == EMPTY_POS && slot.ptl.y == EMPTY_POS;
    return empty || memchr(slot.text, '\0', NOTE_SIZE) != nullptr;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The files are in memory, but a save takes its lock on the real user
    // folder: one made for the run, in a scratch folder of its own.
    static const bool folder = [] {
        const char* tmp = getenv("TMPDIR");
        std::string scratch = std::string(tmp != nullptr ? tmp : "/tmp") + "/userfile-XXXXXX";
        return mkdtemp(scratch.data()) != nullptr && chdir(scratch.c_str()) == 0 &&
               mkdir("anna", 0700) == 0;
    }();
    FUZZ_CHECK(folder);
    if (size < 1) {
        return 0;
    }
    size_t pwLength = data[0] % 9;
    if (size < 1 + pwLength) {
        return 0;
    }
    std::string password(reinterpret_cast<const char*>(data + 1), pwLength);
    UseMemFiles();
    MemFiles[FuzzPath] = MemBytes(data + 1 + pwLength, data + size);
    FuzzDate = {};
    FuzzDate.tm_mday = 5;
    FuzzDate.tm_year = 96;
    ltime = &FuzzDate;
    UserID = AllocUserField("anna");
    Password = AllocUserField(password.c_str());
    FUZZ_CHECK(UserID != nullptr && Password != nullptr);

    Changed = 1;
    ClearData();
    const int state = LoadUserFile();
    FUZZ_CHECK(Changed == 0);
    FUZZ_CHECK(FileName != nullptr && strcmp(FileName, FuzzPath) == 0);
    FUZZ_CHECK(state == USERFILE_READ || state == USERFILE_UNREADABLE);
    FUZZ_CHECK(state == USERFILE_UNREADABLE || size - 1 - pwLength == USERFILE_SIZE);
    for (const DataLineEntry& slot : DataLine) {
        FUZZ_CHECK(SlotIsSound(slot));
    }

    DataLineEntry loaded[SLOT_COUNT];
    memcpy(loaded, DataLine, sizeof loaded);
    const MemBytes given = MemFiles[FuzzPath];
    FUZZ_CHECK(SaveUserFile() == (state == USERFILE_READ ? USERFILE_SAVED : USERFILE_LEFT));
    FUZZ_CHECK(memcmp(loaded, DataLine, sizeof loaded) == 0);
    FUZZ_CHECK(MemFiles.size() == 1 && MemFiles.count(FuzzPath) == 1);
    const MemBytes saved = MemFiles[FuzzPath];
    FUZZ_CHECK(state == USERFILE_READ ? saved.size() == USERFILE_SIZE : saved == given);

    ClearData();
    FUZZ_CHECK(LoadUserFile() == state);
    FUZZ_CHECK(memcmp(loaded, DataLine, sizeof loaded) == 0);
    SaveUserFile();
    FUZZ_CHECK(MemFiles[FuzzPath] == saved);

    free(FileName);
    FileName = nullptr;
    FreeUserField(&UserID);
    FreeUserField(&Password);
    return 0;
}
