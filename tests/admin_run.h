// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests of vorlix-admin share: each runs the real program in a
// planner folder of its own scratch folder, with its input and output
// kept beside that folder.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>

#include <map>
#include <string>

#include "storage_scratch.h"

class AdminTest : public StorageTest {
protected:
    /* The planner folder is a folder of the scratch folder, so that the
       program's input and output can be kept beside it. */
    void SetUp() override
    {
        StorageTest::SetUp();
        ltime = nullptr;
        ASSERT_EQ(mkdir("planner", 0777), 0);
        ASSERT_EQ(chdir("planner"), 0);
    }

    struct Run {
        int code;
        std::string out, err;
    };

    /* Runs vorlix-admin with args in the planner folder; input is its
       standard input (a password line, for instance). */
    Run Admin(const std::string& args, const std::string& input = "")
    {
        return Shell(std::string("'") + VORLIX_ADMIN + "' " + args, input);
    }

    /* Runs a shell command line in the planner folder, the same way. */
    Run Shell(const std::string& line, const std::string& input = "")
    {
        PutText("../admin.in", input);
        int status = system((line + " <../admin.in >../admin.out 2>../admin.err").c_str());
        return Run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Text("../admin.out"),
                   Text("../admin.err")};
    }

    static std::string Text(const std::string& path)
    {
        Bytes b = FileBytes(path);
        return std::string(b.begin(), b.end());
    }

    static void PutText(const std::string& path, const std::string& text)
    {
        PutFileBytes(path, Bytes(text.begin(), text.end()));
    }

    /* Every file under a folder, by path, with its bytes. */
    static std::map<std::string, Bytes> Tree(const std::string& dir)
    {
        std::map<std::string, Bytes> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
            if (entry.is_regular_file()) {
                files[std::filesystem::relative(entry.path(), dir).string()] =
                    FileBytes(entry.path());
            }
        }
        return files;
    }
};
