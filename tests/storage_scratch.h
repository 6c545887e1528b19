// SPDX-License-Identifier: GPL-3.0-or-later
// What the storage tests share: each test works in a fresh folder of its
// own, with the headless window layer reset, the real file calls in the
// table, nobody logged on and the date fixed at 5 January 1996.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pm/headless/headless.h"
#include "state/state.h"
#include "storage/pages/files.h"
#include "storage/userfile.h"

typedef std::vector<unsigned char> Bytes;

/* Prints the notices shown so far to stderr, where a death test sees them. */
inline void PrintNotices(void)
{
    for (const std::string& text : HeadlessMessageTexts()) {
        fprintf(stderr, "notice: %s\n", text.c_str());
    }
}

/* One way a save can fail on the way to the disk. */
struct SaveFault {
    const char* name;
    void (*inject)(void);
};

/* Every file call of a save failing in turn, and a write cut short. */
inline const SaveFault SaveFaults[] = {
    {"temporary file cannot be created",
     [] {
         FileCalls.openat = [](int dir, const char* path, int flags, mode_t mode) {
             if (flags & O_CREAT) {
                 errno = EACCES;
                 return -1;
             }
             return openat(dir, path, flags, mode);
         };
     }},
    {"write fails",
     [] {
         FileCalls.write = [](int, const void*, size_t) -> ssize_t {
             errno = EIO;
             return -1;
         };
     }},
    {"write cut short",
     [] {
         FileCalls.write = [](int fd, const void* data, size_t size) {
             return write(fd, data, size / 2);
         };
     }},
    {"flush to disk fails",
     [] {
         FileCalls.fsync = [](int) {
             errno = EIO;
             return -1;
         };
     }},
    {"close fails",
     [] {
         FileCalls.close = [](int fd) {
             close(fd);
             errno = EIO;
             return -1;
         };
     }},
    {"rename fails",
     [] {
         FileCalls.renameat = [](int, const char*, int, const char*) {
             errno = EXDEV;
             return -1;
         };
     }},
};

class StorageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HeadlessReset();
        savedCalls_ = FileCalls;
        home_ = std::filesystem::current_path();
        char name[] = "scratch.XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder_ = home_ / name;
        ASSERT_EQ(chdir(folder_.c_str()), 0);
        date_ = {};
        date_.tm_mon = 0;
        date_.tm_mday = 5;
        date_.tm_year = 96;
        ltime = &date_;
    }

    void TearDown() override
    {
        ReleaseUserFolder();
        FileCalls = savedCalls_;
        FreeUserField(&UserID);
        FreeUserField(&Password);
        free(FileName);
        FileName = nullptr;
        Changed = 0;
        ltime = nullptr;
        ASSERT_EQ(chdir(home_.c_str()), 0);
        std::filesystem::remove_all(folder_);
    }

    /* Sets UserID and Password as the logon dialog does. */
    static void Type(const char* id, const char* password)
    {
        FreeUserField(&UserID);
        FreeUserField(&Password);
        UserID = AllocUserField(id);
        Password = AllocUserField(password);
    }

    static Bytes FileBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static void PutFileBytes(const std::string& path, const Bytes& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good()) << path;
    }

    /* The names in a folder of the scratch folder, sorted. */
    static std::vector<std::string> FolderNames(const std::string& dir)
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    struct tm date_;

private:
    FileCallTable savedCalls_;
    std::filesystem::path home_;
    std::filesystem::path folder_;
};
