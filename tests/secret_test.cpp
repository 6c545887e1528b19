// SPDX-License-Identifier: GPL-3.0-or-later
// The secrets of both programs (the planner's user fields, which hold the
// password, and the tool's secrets) live in memory that the system keeps
// out of swap and out of core dumps, as /proc/self/smaps tells of the
// region that holds them, and read as written.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "state/state.h"
#include "tools/notes/secret.h"

namespace {

/* The flags of the mapping that holds address ("rd wr mr mw me lo dd"),
   "" when none does. */
std::string RegionFlags(const void* address)
{
    const auto at = reinterpret_cast<uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        uintptr_t start, end;
        char dash;
        std::istringstream head(line);
        if (line.find(':') > line.find(' ') && head >> std::hex >> start >> dash >> end &&
            dash == '-') {
            inside = start <= at && at < end;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line.substr(8) + " ";
        }
    }
    return "";
}

void ExpectLockedAndLeftOutOfDumps(const void* secret)
{
    const std::string flags = RegionFlags(secret);
    EXPECT_NE(flags.find(" lo "), std::string::npos) << "not locked:" << flags;
    EXPECT_NE(flags.find(" dd "), std::string::npos) << "in a core dump:" << flags;
}

} // namespace

TEST(SecretTest, ThePlannersUserFieldsAreLockedMemory)
{
    for (const char* text : {"", "pw", "eightchr", "longer than eight"}) {
        SCOPED_TRACE(text);
        char* field = AllocUserField(text);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(std::string(field), std::string(text).substr(0, USERFIELD_SIZE));
        EXPECT_EQ(field[USERFIELD_SIZE], '\0');
        ExpectLockedAndLeftOutOfDumps(field);
        FreeUserField(&field);
        EXPECT_EQ(field, nullptr);
    }
}

TEST(SecretTest, TheToolsSecretsAreLockedMemoryStartingEmpty)
{
    Secret<char[256]> typed;
    EXPECT_EQ(memcmp(*typed, std::string(256, '\0').data(), 256), 0);
    ExpectLockedAndLeftOutOfDumps(*typed);
    struct Entry {
        unsigned char key;
        unsigned char stored[16];
    };
    Secret<Entry> entry;
    entry->key = 7;
    EXPECT_EQ((*entry).key, 7);
    ExpectLockedAndLeftOutOfDumps(&*entry);
}
