// SPDX-License-Identifier: GPL-3.0-or-later
// One planner at a time per planner folder: while one runs, a second start
// in the same folder ends at once with its notice, before it opens any
// file of the folder; a planner in another folder is not held up, and the
// folder is free again as soon as the first planner ends, however it ends.
#include <gmock/gmock.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "shell/mainwnd.h"
#include "storage/folderlock.h"
#include "storage/userlist.h"
#include "storage_scratch.h"

namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

/* A planner started in a child process, waiting for its user until the
   test closes release. */
struct RunningPlanner {
    pid_t pid;
    int release;
};

/* Prints every message box and every opened file to stderr, where a death
   test sees them. */
void PrintBoxes(void)
{
    for (const HeadlessMessageBox& box : HeadlessMessageBoxes()) {
        fprintf(stderr, "box: %s|%s|%s|%lu\n", box.owner == HWND_DESKTOP ? "desktop" : "window",
                box.text.c_str(), box.title.c_str(), static_cast<unsigned long>(box.style));
    }
}

int OpenAndTell(int dir, const char* path, int flags, mode_t mode)
{
    fprintf(stderr, "opened: %s\n", path);
    return openat(dir, path, flags, mode);
}

/* What a second planner shows when it is refused: one owner-less notice. */
std::string RefusedBox(void)
{
    return "box: desktop|Vorlix to Do is already running in this folder!||" +
           std::to_string(MB_OK) + "\n";
}

class FolderLockTest : public StorageTest {
protected:
    void SetUp() override
    {
        StorageTest::SetUp();
        PutFileBytes(MAINFILE_NAME, Bytes(MAINFILE_SIZE, MainFileAddend));
    }

    /* Turns this process into the user whom the folder's permissions bind:
       root passes them all, so a test run as root goes on as nobody, who
       then owns the folder (see GiveFolderToUser). False when it cannot. */
    static bool BecomeFolderUser(void)
    {
        if (geteuid() != 0) {
            return true;
        }
        const struct passwd* nobody = getpwnam("nobody");
        return nobody != nullptr && setgroups(0, nullptr) == 0 &&
               setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) == 0 &&
               setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) == 0;
    }

    /* Gives the folder and its files to the user of BecomeFolderUser;
       false when that user cannot reach the folder at all. */
    static bool GiveFolderToUser(void)
    {
        if (geteuid() == 0) {
            const struct passwd* nobody = getpwnam("nobody");
            if (nobody == nullptr || chown(".", nobody->pw_uid, nobody->pw_gid) != 0) {
                return false;
            }
            for (const auto& item : std::filesystem::recursive_directory_iterator(".")) {
                if (chown(item.path().c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
                    return false;
                }
            }
        }
        pid_t pid = fork();
        if (pid == 0) {
            _exit(BecomeFolderUser() && access(MAINFILE_NAME, R_OK | W_OK) == 0 ? 0 : 1);
        }
        int status = 0;
        return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    /* Starts the planner in a child process in the current folder and
       returns once it waits for its user. */
    static RunningPlanner StartPlanner(bool asFolderUser = false)
    {
        int ready[2];
        int release[2];
        EXPECT_EQ(pipe(ready), 0);
        EXPECT_EQ(pipe(release), 0);
        pid_t pid = fork();
        if (pid == 0) {
            close(ready[0]);
            close(release[1]);
            static bool told = false;
            static int readyFd;
            static int releaseFd;
            readyFd = ready[1];
            releaseFd = release[0];
            if (asFolderUser && !BecomeFolderUser()) {
                _exit(99);
            }
            // The first wait for input: the planner is up. It waits until
            // the test lets it go, then ends as if the user closed it.
            HeadlessSetScript([]() {
                if (!told) {
                    told = true;
                    char c = 'r';
                    (void)!write(readyFd, &c, 1);
                    (void)!read(releaseFd, &c, 1);
                }
                return false;
            });
            _exit(VorlixMain());
        }
        close(ready[1]);
        close(release[0]);
        char c = 0;
        EXPECT_EQ(read(ready[0], &c, 1), 1) << "the first planner did not start";
        close(ready[0]);
        return {pid, release[1]};
    }

    /* Waits for the planner of StartPlanner to end; its exit status. */
    static int Wait(const RunningPlanner& planner)
    {
        int status = 0;
        EXPECT_EQ(waitpid(planner.pid, &status, 0), planner.pid);
        return status;
    }
};

TEST_F(FolderLockTest, SecondPlannerInTheFolderEndsBeforeOpeningAnyFile)
{
    RunningPlanner first = StartPlanner();
    const Bytes list = FileBytes(MAINFILE_NAME);
    const std::vector<std::string> names = FolderNames(".");

    EXPECT_EXIT(
        {
            FileCalls.openat = OpenAndTell;
            atexit(PrintBoxes);
            VorlixMain();
        },
        ::testing::ExitedWithCode(1),
        AllOf(HasSubstr(RefusedBox()), Not(HasSubstr("opened:")), Not(HasSubstr("box: window"))));
    EXPECT_EQ(FileBytes(MAINFILE_NAME), list);
    EXPECT_EQ(FolderNames("."), names);

    close(first.release);
    int status = Wait(first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// While a command of vorlix-admin holds the folder, the planner's notice
// names it instead of another planner. The holder here is a shell that
// runs under the tool's name and command, with the lock it took before.
TEST_F(FolderLockTest, NoticeNamesTheToolCommandThatHoldsTheFolder)
{
    const std::string script = "read x\nexit 0\n";
    PutFileBytes("sync", Bytes(script.begin(), script.end()));
    int release[2];
    ASSERT_EQ(pipe(release), 0);
    pid_t holder = fork();
    if (holder == 0) {
        close(release[1]);
        dup2(release[0], 0);
        // The lock of the tool's own, on a descriptor that outlives exec.
        int folder = open(".", O_RDONLY | O_DIRECTORY);
        if (folder < 0 || flock(folder, LOCK_EX | LOCK_NB) != 0) {
            _exit(99);
        }
        char* const args[] = {const_cast<char*>("/usr/bin/vorlix-admin"), const_cast<char*>("sync"),
                              nullptr};
        execv("/bin/sh", args);
        _exit(98);
    }
    close(release[0]);
    // The holder is ready when its shell has started.
    char command[64] = "";
    for (int i = 0; i < 500 && strcmp(command, "vorlix-admin sync") != 0; i++) {
        usleep(10000);
        PlannerFolderHolder(command, sizeof command);
    }
    EXPECT_STREQ(command, "vorlix-admin sync");
    EXPECT_EXIT(
        {
            atexit(PrintBoxes);
            VorlixMain();
        },
        ::testing::ExitedWithCode(1),
        HasSubstr("box: desktop|vorlix-admin sync is working in this folder. Start Vorlix to Do "
                  "when it has finished.||"));
    close(release[1]);
    int status = 0;
    EXPECT_EQ(waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(FolderLockTest, PlannerInAnotherFolderRunsAtTheSameTime)
{
    RunningPlanner first = StartPlanner();
    ASSERT_EQ(mkdir("other", 0777), 0);
    ASSERT_EQ(chdir("other"), 0);
    PutFileBytes(MAINFILE_NAME, Bytes(MAINFILE_SIZE, MainFileAddend));
    EXPECT_EXIT(
        {
            atexit(PrintBoxes);
            exit(VorlixMain());
        },
        ::testing::ExitedWithCode(0), Not(HasSubstr("already running")));
    ASSERT_EQ(chdir(".."), 0);
    close(first.release);
    Wait(first);
}

TEST_F(FolderLockTest, FolderIsFreeAgainWhenThePlannerEnds)
{
    struct Case {
        const char* name;
        void (*end)(const RunningPlanner&);
    };
    const Case cases[] = {
        {"closed", [](const RunningPlanner& p) { close(p.release); }},
        {"killed",
         [](const RunningPlanner& p) {
             kill(p.pid, SIGKILL);
             close(p.release);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunningPlanner first = StartPlanner();
        c.end(first);
        Wait(first);
        EXPECT_EXIT(
            {
                atexit(PrintBoxes);
                exit(VorlixMain());
            },
            ::testing::ExitedWithCode(0), Not(HasSubstr("already running")));
    }
}

// A folder its user may not read is locked all the same, through its lock
// file, so that a second planner is refused: the planner makes the file
// where it may write in the folder (mode 0300) and uses the one there
// where it may not (0100). Where there is none and none can be made, no
// lock can be had, and the planner is refused rather than run unlocked.
TEST_F(FolderLockTest, FolderWithoutReadRightIsLockedAllTheSame)
{
    ASSERT_TRUE(GiveFolderToUser()) << "the test's user cannot reach the scratch folder";
    struct Case {
        const char* name;
        mode_t mode;
        bool firstRuns;
    };
    const Case cases[] = {
        {"search only, no lock file", 0100, false},
        {"write and search only", 0300, true},
        {"search only, with the lock file", 0100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(chmod(".", c.mode), 0);
        RunningPlanner first{};
        if (c.firstRuns) {
            first = StartPlanner(true);
        }
        // The planner that is refused: the second, or the first where no
        // lock can be had.
        EXPECT_EXIT(
            {
                if (!BecomeFolderUser()) {
                    _exit(99);
                }
                atexit(PrintBoxes);
                VorlixMain();
            },
            ::testing::ExitedWithCode(1), HasSubstr(RefusedBox()));
        if (c.firstRuns) {
            close(first.release);
            int status = Wait(first);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        ASSERT_EQ(chmod(".", 0700), 0);
    }
}

} // namespace
