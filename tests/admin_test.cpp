// vorlix-admin, run as a program in a scratch folder: init writes the
// startup file of an empty list once and never replaces it.
#include <sys/stat.h>
#include <sys/wait.h>

#include "storage/userlist.h"
#include "storage_scratch.h"

namespace {

class AdminTest : public StorageTest {
protected:
    /* The planner folder is a folder of the scratch folder, so that the
       program's output can be kept beside it. */
    void SetUp() override
    {
        StorageTest::SetUp();
        ASSERT_EQ(mkdir("planner", 0777), 0);
        ASSERT_EQ(chdir("planner"), 0);
    }

    struct Run {
        int code;
        std::string out, err;
    };

    /* Runs vorlix-admin with args in the scratch folder. */
    Run Admin(const std::string& args)
    {
        std::string command = std::string("'") + VORLIX_ADMIN + "' " + args +
                              " >../admin.out 2>../admin.err";
        int status = system(command.c_str());
        return Run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Text("../admin.out"),
                   Text("../admin.err")};
    }

    static std::string Text(const std::string& path)
    {
        Bytes b = FileBytes(path);
        return std::string(b.begin(), b.end());
    }
};

TEST_F(AdminTest, InitWritesTheEmptyListOnce)
{
    Run first = Admin("init");
    EXPECT_EQ(first.code, 0);
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(FileBytes(MAINFILE_NAME), Bytes(MAINFILE_SIZE, MainFileAddend));

    // The planner's own save of an empty list gives the same bytes.
    memset(IdList, 0, sizeof IdList);
    SaveMainFile();
    EXPECT_EQ(FileBytes(MAINFILE_NAME), Bytes(MAINFILE_SIZE, MainFileAddend));

    const Bytes registered(MAINFILE_SIZE, 0x33);
    PutFileBytes(MAINFILE_NAME, registered);
    Run second = Admin("init");
    EXPECT_EQ(second.code, 1);
    EXPECT_EQ(second.err, "vorlix-admin: vorlix.str already exists\n");
    EXPECT_EQ(FileBytes(MAINFILE_NAME), registered);
    EXPECT_EQ(FolderNames("."), std::vector<std::string>{MAINFILE_NAME});
}

TEST_F(AdminTest, UsageErrorsAndHelp)
{
    struct Case {
        const char* args;
        int code;
        const char* out_starts;
        const char* err;
    };
    const Case cases[] = {
        {"", 2, "", "usage: vorlix-admin init\n"},
        {"frobnicate", 2, "", "usage: vorlix-admin init\n"},
        {"init extra", 2, "", "usage: vorlix-admin init\n"},
        {"--help", 0, "usage: vorlix-admin init\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Run run = Admin(c.args);
        EXPECT_EQ(run.code, c.code);
        EXPECT_EQ(run.out.rfind(c.out_starts, 0), 0u) << run.out;
        EXPECT_EQ(run.err, c.err);
    }
    EXPECT_TRUE(FolderNames(".").empty());
}

} // namespace
