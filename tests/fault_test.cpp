// SPDX-License-Identifier: GPL-3.0-or-later
// Saves that fail on the way to the disk: a disk that is full for real, a
// planner killed between writing a file and putting it in place, and
// planner and user folders that are read-only. After each the planner has
// given its notice, and kept the page on screen as it was (a user file)
// or ended with exit code 1 (the startup file); the old files are as they
// were byte for byte, no temporary file of the failed save is left, and
// the next start reads everything that was saved before.
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

#include "daypage/slots.h"
#include "storage/pages/files.h"
#include "storage/pages/pagewriter.h"
#include "storage/pwhash.h"
#include "storage/userfile.h"
#include "storage/userlist.h"
#include "storage_scratch.h"

namespace {

#define USER_FILE "anna/a000596.dat"

/* One of the two saves of the planner, run in a process of its own, with
   the notice of its failure and the exit code of that process after it. */
struct SaveKind {
    const char* name;
    void (*save)(void);
    const char* notice;
    const char* path;
    int code;
};

/* A failed save of the user file leaves the planner running with the page
   as it was: the process goes on after the save, and ends here with 0;
   with 2 when the save did not say it failed or the page changed. */
void SaveUserFileAndEnd(void)
{
    DataLineEntry page[SLOT_COUNT];
    memcpy(page, DataLine, sizeof page);
    const int kept = SaveUserFile() == USERFILE_NOT_SAVED &&
                     memcmp(page, DataLine, sizeof page) == 0;
    exit(kept ? 0 : 2);
}

const SaveKind SaveKinds[] = {
    {"user file", SaveUserFileAndEnd, "notice: Error in Saving User File: ", USER_FILE, 0},
    {"startup file", SaveMainFile, "notice: Error in Saving Startup File", MAINFILE_NAME, 1},
};

class FaultTest : public StorageTest {
protected:
    /* anna's page with a note and the list with anna are saved; then the
       page and the list change, and those changes are what a failed save
       must not put in place of the old files. */
    void SetUp() override
    {
        StorageTest::SetUp();
        memset(IdList, 0, sizeof IdList);
        strncpy(IdList[0].id, "anna", sizeof IdList[0].id);
        memset(IdList[0].password, 0x42, sizeof IdList[0].password);
        ASSERT_EQ(mkdir("anna", 0777), 0);
        Type("anna", "pw");
        ClearData();
        LoadUserFile();
        PutNote(5, "kept");
        SaveUserFile();
        SaveMainFile();
        memcpy(savedPage_, DataLine, sizeof savedPage_);
        memcpy(savedList_, IdList, sizeof savedList_);
        oldUserFile_ = FileBytes(USER_FILE);
        oldMainFile_ = FileBytes(MAINFILE_NAME);
        ASSERT_EQ(oldUserFile_.size(), static_cast<size_t>(USERFILE_SIZE));
        PutNote(5, "lost");
        strncpy(IdList[1].id, "bob", sizeof IdList[1].id);
    }

    static void PutNote(int slot, const char* text)
    {
        DataLine[slot].ptl = {60, 20 * slot + 5};
        memset(DataLine[slot].text, 0, NOTE_SIZE);
        memcpy(DataLine[slot].text, text, strlen(text));
    }

    /* The old files byte for byte, nothing else in the folders, and a
       next start that reads the saved list and page. */
    void ExpectNothingLost(void)
    {
        EXPECT_EQ(FileBytes(USER_FILE), oldUserFile_);
        EXPECT_EQ(FileBytes(MAINFILE_NAME), oldMainFile_);
        EXPECT_EQ(FolderNames("."), (std::vector<std::string>{"anna", MAINFILE_NAME}));
        EXPECT_EQ(FolderNames("anna"), std::vector<std::string>{"a000596.dat"});
        ExpectNextStartReadsTheSavedFiles();
    }

    void ExpectNextStartReadsTheSavedFiles(void)
    {
        memset(IdList, 0x11, sizeof IdList);
        LoadMainFile();
        EXPECT_EQ(memcmp(IdList, savedList_, sizeof savedList_), 0) << "the list read back";
        ClearData();
        LoadUserFile();
        EXPECT_EQ(memcmp(DataLine, savedPage_, sizeof savedPage_), 0) << "the page read back";
        EXPECT_STREQ(DataLine[5].text, "kept");
    }

    DataLineEntry savedPage_[SLOT_COUNT];
    IdEntry savedList_[ID_COUNT];
    Bytes oldUserFile_;
    Bytes oldMainFile_;
};

/* The file size limit of the disk-full child, lifted again at its end so
   that the notices it prints reach the test. */
rlim_t HardFileLimit;

void LiftFileLimitAndPrintNotices(void)
{
    struct rlimit rl = {HardFileLimit, HardFileLimit};
    setrlimit(RLIMIT_FSIZE, &rl);
    PrintNotices();
}

/* What "ulimit -f" does in a shell: the files of this process cannot grow
   beyond limit bytes, and a write past it fails instead of killing it. */
void LimitFileSize(rlim_t limit)
{
    struct rlimit rl;
    if (getrlimit(RLIMIT_FSIZE, &rl) != 0) {
        exit(3);
    }
    HardFileLimit = rl.rlim_max;
    rl.rlim_cur = limit;
    signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &rl) != 0) {
        exit(3);
    }
    atexit(LiftFileLimitAndPrintNotices);
}

TEST_F(FaultTest, FullDiskKeepsTheOldFiles)
{
    // No room at all, and room for less than either file.
    for (const SaveKind& kind : SaveKinds) {
        for (rlim_t limit : {rlim_t{0}, rlim_t{100}}) {
            SCOPED_TRACE(std::string(kind.name) + ", room for " + std::to_string(limit));
            EXPECT_EXIT(
                {
                    LimitFileSize(limit);
                    kind.save();
                },
                ::testing::ExitedWithCode(kind.code), kind.notice);
            ExpectNothingLost();
            PutNote(5, "lost");
            strncpy(IdList[1].id, "bob", sizeof IdList[1].id);
        }
    }
}

/* The pipe on which a save stopped before its rename tells the test. */
int StoppedSaveTells = -1;

int RenameAfterTellingTheTest(int, const char*, int, const char*)
{
    char c = 's';
    (void)!write(StoppedSaveTells, &c, 1);
    for (;;) {
        pause();
    }
}

TEST_F(FaultTest, PlannerKilledBetweenWriteAndRenameKeepsTheOldFiles)
{
    for (const SaveKind& kind : SaveKinds) {
        SCOPED_TRACE(kind.name);
        int told[2];
        ASSERT_EQ(pipe(told), 0);
        pid_t pid = fork();
        if (pid == 0) {
            close(told[0]);
            StoppedSaveTells = told[1];
            FileCalls.renameat = RenameAfterTellingTheTest;
            kind.save();
            _exit(2);
        }
        close(told[1]);
        char c = 0;
        ASSERT_EQ(read(told[0], &c, 1), 1) << "the save did not reach its rename";
        close(told[0]);

        // The new file is complete beside the old one when the planner dies.
        std::filesystem::path target(kind.path);
        std::string dir = target.parent_path().empty() ? "." : target.parent_path().string();
        std::string prefix = target.filename().string() + "." + std::to_string(pid) + ".";
        std::string temp;
        for (const std::string& name : FolderNames(dir)) {
            if (name.rfind(prefix, 0) == 0 && name.size() > 4 &&
                name.substr(name.size() - 4) == ".tmp") {
                temp = dir + "/" + name;
            }
        }
        ASSERT_FALSE(temp.empty()) << "no temporary file of " << kind.path;
        EXPECT_EQ(std::filesystem::file_size(temp), strcmp(kind.path, USER_FILE) == 0
                                                        ? static_cast<uintmax_t>(USERFILE_SIZE)
                                                        : static_cast<uintmax_t>(MAINFILE_SIZE));
        ASSERT_EQ(kill(pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        // A dead process cleans nothing up: its temporary file stays, under
        // a name the planner never reads, until the next start removes it:
        // the planner folder's at the start, a user folder's at the user's
        // logon. Everything else is as it was.
        EXPECT_EQ(FileBytes(USER_FILE), oldUserFile_);
        EXPECT_EQ(FileBytes(MAINFILE_NAME), oldMainFile_);
        ExpectNextStartReadsTheSavedFiles();
        unsigned char stored[PWHASH_STORED_SIZE];
        ASSERT_EQ(HashPassword("anna", "pw", stored), 0);
        memcpy(IdList[0].password, stored, sizeof stored);
        EXPECT_EQ(CheckValidUserId(), 1);
        EXPECT_FALSE(std::filesystem::exists(temp));
        ExpectNothingLost();
        PutNote(5, "lost");
        strncpy(IdList[1].id, "bob", sizeof IdList[1].id);
    }
}

/* The folder that the seam below makes read-only: "." or "anna". */
const char* ReadOnlyFolder = nullptr;

/* A read-only planner folder holds the user folders, which are then
   read-only too. dir is the open folder a call works in (or the current
   directory), path a name in it. */
bool InReadOnlyFolder(int dir, const char* path)
{
    if (strcmp(ReadOnlyFolder, ".") == 0) {
        return true;
    }
    struct stat readOnly, in;
    if (stat(ReadOnlyFolder, &readOnly) != 0) {
        return false;
    }
    if (dir == AT_FDCWD) {
        return strncmp(path, ReadOnlyFolder, strlen(ReadOnlyFolder)) == 0 &&
               path[strlen(ReadOnlyFolder)] == '/';
    }
    return fstat(dir, &in) == 0 && in.st_dev == readOnly.st_dev && in.st_ino == readOnly.st_ino;
}

/* A read-only folder as the file calls see it: nothing is created,
   renamed into it or removed from it. */
void MakeFolderReadOnlyThroughTheSeam(void)
{
    FileCalls.openat = [](int dir, const char* path, int flags, mode_t mode) {
        if ((flags & (O_CREAT | O_WRONLY | O_RDWR)) && InReadOnlyFolder(dir, path)) {
            errno = EROFS;
            return -1;
        }
        return openat(dir, path, flags, mode);
    };
    FileCalls.renameat = [](int fromDir, const char* from, int toDir, const char* to) {
        if (InReadOnlyFolder(fromDir, from) || InReadOnlyFolder(toDir, to)) {
            errno = EROFS;
            return -1;
        }
        return renameat(fromDir, from, toDir, to);
    };
    FileCalls.unlinkat = [](int dir, const char* path, int flags) {
        if (InReadOnlyFolder(dir, path)) {
            errno = EROFS;
            return -1;
        }
        return unlinkat(dir, path, flags);
    };
}

/* Mounts the folder read-only over itself in a mount namespace of this
   process alone, and moves into the mounted folder. false when the
   machine does not allow it. */
bool MountFolderReadOnly(const std::string& folder, const std::string& here)
{
    return unshare(CLONE_NEWNS) == 0 &&
           mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) ==
               0 &&
           chdir(here.c_str()) == 0;
}

/* Whether a read-only bind mount can be made here; the reason when not. */
std::string ReadOnlyMountRefusal(const std::string& here)
{
    pid_t pid = fork();
    if (pid == 0) {
        _exit(MountFolderReadOnly(here, here) && mkdir("probe", 0777) != 0 && errno == EROFS ? 0
                                                                                             : 1);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "this machine allows no read-only bind mount in a mount namespace of the test "
               "(unshare -m needs CAP_SYS_ADMIN)";
    }
    return "";
}

struct ReadOnlyCase {
    const char* folder;
    const SaveKind* kind;
};

/* A planner folder that is read-only stops both saves; a user folder that
   is read-only stops the user file's. */
const ReadOnlyCase ReadOnlyCases[] = {
    {".", &SaveKinds[0]},
    {".", &SaveKinds[1]},
    {"anna", &SaveKinds[0]},
};

TEST_F(FaultTest, ReadOnlyFolderThroughTheFileCallsKeepsTheOldFiles)
{
    for (const ReadOnlyCase& c : ReadOnlyCases) {
        SCOPED_TRACE(std::string(c.folder) + ": " + c.kind->name);
        EXPECT_EXIT(
            {
                ReadOnlyFolder = c.folder;
                MakeFolderReadOnlyThroughTheSeam();
                atexit(PrintNotices);
                c.kind->save();
            },
            ::testing::ExitedWithCode(c.kind->code), c.kind->notice);
        ExpectNothingLost();
    }
}

TEST_F(FaultTest, ReadOnlyMountedFolderKeepsTheOldFiles)
{
    const std::string here = std::filesystem::current_path().string();
    std::string refusal = ReadOnlyMountRefusal(here);
    if (!refusal.empty()) {
        GTEST_SKIP() << refusal;
    }
    for (const ReadOnlyCase& c : ReadOnlyCases) {
        SCOPED_TRACE(std::string(c.folder) + ": " + c.kind->name);
        const std::string folder = std::string(c.folder) == "." ? here : here + "/" + c.folder;
        EXPECT_EXIT(
            {
                if (!MountFolderReadOnly(folder, here)) {
                    exit(3);
                }
                atexit(PrintNotices);
                c.kind->save();
            },
            ::testing::ExitedWithCode(c.kind->code), c.kind->notice);
        ExpectNothingLost();
    }
}

/* Something other than a planner file under the user file's name, or a
   link in place of the user folder. A load never hangs, never reads
   through a link and never takes what it finds for an empty page: it
   shows its notice, and a save then leaves the thing alone and says so
   instead of replacing it. */
TEST_F(FaultTest, NoFileAtTheUserFilesNameIsShownAndLeftAlone)
{
    const std::string outside =
        std::filesystem::absolute("../outside." + std::to_string(getpid())).string();
    struct Case {
        const char* name;
        void (*make)(const std::string& outside);
    };
    const Case cases[] = {
        {"a directory", [](const std::string&) { ASSERT_EQ(mkdir(USER_FILE, 0777), 0); }},
        {"a named pipe with no writer",
         [](const std::string&) { ASSERT_EQ(mkfifo(USER_FILE, 0666), 0); }},
        {"a link to a file outside the planner folder",
         [](const std::string& to) { ASSERT_EQ(symlink(to.c_str(), USER_FILE), 0); }},
        {"a link in place of the user folder",
         [](const std::string& to) {
             std::filesystem::remove_all("anna");
             std::filesystem::create_directories(to + ".dir");
             std::filesystem::copy_file(to, to + ".dir/a000596.dat");
             ASSERT_EQ(symlink((to + ".dir").c_str(), "anna"), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file outside holds a page of its own.
        ClearData();
        LoadUserFile();
        PutNote(5, "outside");
        ASSERT_EQ(SaveUserFile(), 1);
        ASSERT_TRUE(std::filesystem::copy_file(USER_FILE, outside,
                                               std::filesystem::copy_options::overwrite_existing));
        const Bytes outsideBytes = FileBytes(outside);
        std::filesystem::remove(USER_FILE);
        c.make(outside);
        const auto before = std::filesystem::symlink_status(USER_FILE).type();

        HeadlessClearMessageBoxes();
        EXPECT_EXIT(
            {
                alarm(10); // a load that hangs fails here instead of stopping the tests
                ClearData();
                atexit(PrintNotices);
                exit(LoadUserFile() == USERFILE_UNREADABLE ? 0 : 2);
            },
            ::testing::ExitedWithCode(0), std::string("notice: ") + UserFileUnreadable);
        ClearData();
        LoadUserFile();
        EXPECT_EQ(UserFileState, USERFILE_UNREADABLE);
        EXPECT_EQ(DataLine[5].ptl.x, EMPTY_POS);
        PutNote(5, "saved");
        HeadlessClearMessageBoxes();
        EXPECT_EQ(SaveUserFile(), 0);
        EXPECT_EQ(HeadlessMessageTexts(), std::vector<std::string>{UserFileUnreadable});
        EXPECT_EQ(std::filesystem::symlink_status(USER_FILE).type(), before) << "replaced";
        EXPECT_EQ(FileBytes(outside), outsideBytes) << "written through";
        if (std::filesystem::is_symlink("anna")) {
            EXPECT_EQ(FileBytes(outside + ".dir/a000596.dat"), outsideBytes) << "written through";
            std::filesystem::remove("anna");
            std::filesystem::remove_all(outside + ".dir");
            std::filesystem::create_directory("anna");
        } else {
            EXPECT_EQ(FolderNames("anna"), std::vector<std::string>{"a000596.dat"});
        }
        std::filesystem::remove_all(USER_FILE);
        std::filesystem::remove(outside);
    }
}

/* Once the new file has taken the old one's place the save has happened:
   a folder that cannot be flushed to disk afterwards is no failed save. */
TEST_F(FaultTest, FailedFlushOfTheFolderAfterTheRenameIsNoFailedSave)
{
    FileCalls.fsync = [](int fd) {
        struct stat info;
        if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
            errno = EIO;
            return -1;
        }
        return fsync(fd);
    };
    EXPECT_EQ(SaveUserFile(), 1);
    SaveMainFile();
    EXPECT_TRUE(HeadlessMessageTexts().empty());
    ClearData();
    LoadUserFile();
    EXPECT_STREQ(DataLine[5].text, "lost");
    EXPECT_EQ(FolderNames("anna"), std::vector<std::string>{"a000596.dat"});
}

/* Something other than a planner file under the startup file's name
   cannot be read and ends the start, without hanging on a named pipe. */
TEST_F(FaultTest, NoFileAtTheStartupFilesNameEndsTheStart)
{
    ASSERT_TRUE(std::filesystem::remove(MAINFILE_NAME));
    for (int (*make)(void) : {+[] { return mkdir(MAINFILE_NAME, 0777); },
                              +[] { return mkfifo(MAINFILE_NAME, 0666); }}) {
        ASSERT_EQ(make(), 0);
        EXPECT_EXIT(
            {
                alarm(10);
                atexit(PrintNotices);
                LoadMainFile();
            },
            ::testing::ExitedWithCode(1), "notice: Error in Loading Startup File");
        std::filesystem::remove(MAINFILE_NAME);
    }
}

} // namespace

/* The temporary files the planner makes in the planner folder. */
int IsStartupFileName(const char* name)
{
    return strcmp(name, MAINFILE_NAME) == 0;
}

TEST(StaleTempFiles, OnlyThePlannersOwnOfDeadProcessesAreRemoved)
{
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("vorlix-stale-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    pid_t dead = fork();
    if (dead == 0) {
        _exit(0);
    }
    ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
    const std::string deadPid = std::to_string(dead);
    const std::string livePid = std::to_string(getppid());
    struct Case {
        std::string name;
        bool removed;
    } cases[] = {
        {"vorlix.str." + deadPid + ".0.tmp", true},
        {"a000596.dat." + deadPid + ".17.tmp", false}, /* no file of the planner folder */
        {"thesis." + deadPid + ".1.tmp", false},       /* someone else's */
        {"vorlix.str." + livePid + ".3.tmp", false},   /* its planner may still be saving */
        {"vorlix.str." + std::to_string(getpid()) + ".1.tmp", false},
        {"notes.tmp", false},
        {"vorlix.str.x." + deadPid + ".tmp", false},
        {"a000596.dat", false},
    };
    for (const Case& c : cases) {
        std::ofstream(dir / c.name) << "x";
    }
    RemoveStaleTempFiles(dir.c_str(), IsStartupFileName);
    for (const Case& c : cases) {
        EXPECT_EQ(std::filesystem::exists(dir / c.name), !c.removed) << c.name;
    }
    std::filesystem::remove_all(dir);

    // A user folder: only the temporary files of that user's own files.
    std::filesystem::create_directories(dir);
    UserID = AllocUserField("anna");
    const Case userCases[] = {
        {"a000596.dat." + deadPid + ".17.tmp", true}, {"a113194.dat." + deadPid + ".2.tmp", true},
        {"b000596.dat." + deadPid + ".1.tmp", false}, /* another user's first letter */
        {"a130596.dat." + deadPid + ".1.tmp", false}, /* no month 13 */
        {"a000596.txt." + deadPid + ".1.tmp", false}, {"vorlix.str." + deadPid + ".0.tmp", false},
        {"thesis." + deadPid + ".1.tmp", false},
    };
    for (const Case& c : userCases) {
        std::ofstream(dir / c.name) << "x";
    }
    RemoveStaleTempFiles(dir.c_str(), IsUserFileName);
    for (const Case& c : userCases) {
        EXPECT_EQ(std::filesystem::exists(dir / c.name), !c.removed) << c.name;
    }
    FreeUserField(&UserID);
    std::filesystem::remove_all(dir);
}

namespace {

/* The calls of a batch of deferred writes that bring its files to the
   disk, in order, each with the name of the file or folder it was called
   on: "flush NAME" (fdatasync), "fsync NAME" and "rename NAME". */
std::vector<std::string> BatchCalls;
std::map<int, std::string> OpenNames; /* what each descriptor opened */
std::mutex BatchLock;

void RecordBatchCalls(void)
{
    BatchCalls.clear();
    OpenNames.clear();
    FileCalls.openat = [](int dir, const char* path, int flags, mode_t mode) {
        const int fd = openat(dir, path, flags, mode);
        std::lock_guard<std::mutex> guard(BatchLock);
        OpenNames[fd] = path;
        return fd;
    };
    FileCalls.fdatasync = [](int fd) {
        std::lock_guard<std::mutex> guard(BatchLock);
        BatchCalls.push_back("flush " + OpenNames[fd]);
        return fdatasync(fd);
    };
    FileCalls.fsync = [](int fd) {
        std::lock_guard<std::mutex> guard(BatchLock);
        BatchCalls.push_back("fsync " + OpenNames[fd]);
        return fsync(fd);
    };
    FileCalls.renameat = [](int fromDir, const char* from, int toDir, const char* to) {
        std::lock_guard<std::mutex> guard(BatchLock);
        BatchCalls.push_back(std::string("rename ") + from);
        return renameat(fromDir, from, toDir, to);
    };
}

/* What a power cut after the batch's success may lose of BatchCalls:
   a file renamed before its own flush, or renames that no flush of their
   folder followed. Empty when nothing. */
std::vector<std::string> LostToAPowerCut(const char* folder)
{
    std::vector<std::string> lost;
    std::set<std::string> flushed;
    int unflushedRenames = 0;
    for (const std::string& call : BatchCalls) {
        const std::string name = call.substr(call.find(' ') + 1);
        if (call.starts_with("flush ")) {
            flushed.insert(name);
        } else if (call.starts_with("rename ")) {
            unflushedRenames++;
            if (flushed.count(name) == 0) {
                lost.push_back(name + " renamed unflushed");
            }
        } else if (call == std::string("fsync ") + folder) {
            unflushedRenames = 0;
        }
    }
    if (unflushedRenames > 0) {
        lost.push_back(std::to_string(unflushedRenames) + " renames without a flush of " + folder);
    }
    return lost;
}

std::string PagePath(int n)
{
    return "u/p" + std::to_string(n) + ".dat";
}

std::string Contents(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : "(none)";
}

/* The file at path as a reader beside the writer reads it: what was
   handed to the writer, else the file. */
std::string ReadBeside(PageWriter* writer, const char* path)
{
    unsigned char data[16];
    size_t got = 0;
    if (!writer->ReadBack(path, data, sizeof data, &got, nullptr) &&
        ReadSmallFile(path, data, sizeof data, &got) != FILEIO_OK) {
        return "(none)";
    }
    return std::string(data, data + got);
}

/* Writes a batch into the folder u, which holds a.dat ("old"): a.dat
   twice and a new b.dat. Each write reads back as written before the
   batch is committed, while the files on the disk stay as they were. */
void WriteBatch(PageWriter* writer)
{
    ASSERT_EQ(mkdir("u", 0777), 0);
    ASSERT_EQ(WriteFileAtomic("u/a.dat", "old", 3), FILEIO_OK);
    RecordBatchCalls();
    ASSERT_EQ(writer->Write("u/a.dat", "new1", 4, nullptr), FILEIO_OK);
    ASSERT_EQ(writer->Write("u/b.dat", "b", 1, nullptr), FILEIO_OK);
    ASSERT_EQ(writer->Write("u/a.dat", "new2", 4, nullptr), FILEIO_OK);
    EXPECT_EQ(ReadBeside(writer, "u/a.dat"), "new2");
    EXPECT_EQ(Contents("u/a.dat"), "old");
    EXPECT_EQ(Contents("u/b.dat"), "(none)");
}

} // namespace

/* Every file of a batch is flushed before it takes its place, and the
   folder after the renames: no syncfs, which a FUSE file system never
   receives. A batch of many files, flushed on several threads, loses
   none of them either. */
TEST_F(FaultTest, DeferredWritesAreEachFlushedBeforeTheyAreRenamed)
{
    const FileCallTable real = FileCalls;
    PageWriter writer;
    WriteBatch(&writer);
    ASSERT_EQ(writer.Commit(), FILEIO_OK);
    EXPECT_EQ(LostToAPowerCut("u"), std::vector<std::string>{});
    EXPECT_EQ(std::count_if(BatchCalls.begin(), BatchCalls.end(),
                            [](const std::string& call) { return call.starts_with("rename "); }),
              2);
    EXPECT_EQ(Contents("u/a.dat"), "new2");
    EXPECT_EQ(Contents("u/b.dat"), "b");
    EXPECT_EQ(FolderNames("u"), (std::vector<std::string>{"a.dat", "b.dat"}));

    const int pages = 3000;
    PageWriter many;
    for (int n = 1; n <= pages; n++) {
        const std::string text = "page " + std::to_string(n);
        ASSERT_EQ(many.Write(PagePath(n).c_str(), text.data(), text.size(), nullptr), FILEIO_OK);
    }
    BatchCalls.clear();
    ASSERT_EQ(many.Commit(), FILEIO_OK);
    EXPECT_EQ(LostToAPowerCut("u"), std::vector<std::string>{});
    EXPECT_EQ(BatchCalls.size(), 2u * pages + 1);
    FileCalls = real;
    EXPECT_EQ(Contents(PagePath(pages).c_str()), "page " + std::to_string(pages));
}

/* A batch that cannot be flushed or renamed leaves every target as it
   was, or complete, and no temporary file; so does an abandoned one. */
TEST_F(FaultTest, DeferredWritesThatFailLeaveTheOldFiles)
{
    struct Case {
        const char* name;
        void (*inject)(void);
        int (*finish)(PageWriter*);
    };
    const Case cases[] = {
        {"flush fails",
         [] {
             FileCalls.fdatasync = [](int) {
                 errno = EIO;
                 return -1;
             };
         },
         [](PageWriter* writer) { return writer->Commit(); }},
        {"rename fails",
         [] {
             FileCalls.renameat = [](int, const char*, int, const char*) {
                 errno = EXDEV;
                 return -1;
             };
         },
         [](PageWriter* writer) { return writer->Commit(); }},
        {"abandoned", [] {},
         [](PageWriter* writer) {
             writer->Abandon();
             return FILEIO_FAILED;
         }},
        {"dropped", [] {}, [](PageWriter*) { return FILEIO_FAILED; }},
    };
    const FileCallTable real = FileCalls;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("u");
        {
            PageWriter writer;
            WriteBatch(&writer);
            c.inject();
            EXPECT_EQ(c.finish(&writer), FILEIO_FAILED);
            FileCalls = real;
        }
        EXPECT_EQ(Contents("u/a.dat"), "old");
        EXPECT_EQ(Contents("u/b.dat"), "(none)");
        EXPECT_EQ(FolderNames("u"), std::vector<std::string>{"a.dat"});
    }
}

namespace {

/* The writer thread's calls on temporary files, counted, with the one
   that fails, so a test can tell what was written after it. */
std::atomic<int> TempCreates, TempWrites;
std::atomic<int> FailingCreate, FailingWrite;
std::atomic<bool> WriterHeld;

int IsTemp(const char* path)
{
    const size_t len = strlen(path);
    return len > 4 && strcmp(path + len - 4, ".tmp") == 0;
}

void CountWriterCalls(void)
{
    TempCreates = TempWrites = 0;
    FailingCreate = FailingWrite = 0;
    WriterHeld = false;
    FileCalls.openat = [](int dir, const char* path, int flags, mode_t mode) {
        if ((flags & O_CREAT) != 0 && IsTemp(path)) {
            while (WriterHeld) {
                sched_yield();
            }
            if (++TempCreates == FailingCreate) {
                errno = EACCES;
                return -1;
            }
        }
        return openat(dir, path, flags, mode);
    };
    FileCalls.write = [](int fd, const void* data, size_t size) -> ssize_t {
        if (++TempWrites == FailingWrite) {
            errno = ENOSPC;
            return -1;
        }
        return write(fd, data, size);
    };
}

} // namespace

/* A page handed to the writer reads back as written before the writer has
   got to it, and again once it is in its temporary file. */
TEST_F(FaultTest, DeferredWriteReadsBackBeforeItIsWritten)
{
    ASSERT_EQ(mkdir("u", 0777), 0);
    ASSERT_EQ(WriteFileAtomic("u/a.dat", "old", 3), FILEIO_OK);
    const FileCallTable real = FileCalls;
    CountWriterCalls();
    PageWriter writer;
    WriterHeld = true;
    for (const char* text : {"new1", "second"}) {
        ASSERT_EQ(writer.Write("u/a.dat", text, strlen(text), nullptr), FILEIO_OK);
        EXPECT_EQ(ReadBeside(&writer, "u/a.dat"), text);
    }
    EXPECT_EQ(TempCreates, 0) << "the writer was held";
    WriterHeld = false;
    ASSERT_EQ(writer.Finish(), FILEIO_OK);
    EXPECT_EQ(ReadBeside(&writer, "u/a.dat"), "second");
    EXPECT_EQ(Contents("u/a.dat"), "old");
    ASSERT_EQ(writer.Commit(), FILEIO_OK);
    FileCalls = real;
    EXPECT_EQ(Contents("u/a.dat"), "second");
}

/* A write that fails in the middle of a batch stops the writer: nothing
   is written after it, the failure comes back with its own path and cause
   (from a later write or the wait for the writer), and the commit leaves
   every target as it was. */
TEST_F(FaultTest, DeferredWriteFailingMidwayStopsTheBatch)
{
    struct Case {
        const char* name;
        std::atomic<int>* failing;
        std::atomic<int>* calls;
        int error;
    };
    const Case cases[] = {
        {"creation fails", &FailingCreate, &TempCreates, EACCES},
        {"write fails", &FailingWrite, &TempWrites, ENOSPC},
    };
    const int pages = 2000, failing = 700;
    const FileCallTable real = FileCalls;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("u");
        ASSERT_EQ(mkdir("u", 0777), 0);
        ASSERT_EQ(WriteFileAtomic(PagePath(failing).c_str(), "old", 3), FILEIO_OK);
        CountWriterCalls();
        *c.failing = failing;
        PageWriter writer;
        int refused = 0;
        for (int n = 1; n <= pages && refused == 0; n++) {
            const std::string text = "page " + std::to_string(n);
            if (writer.Write(PagePath(n).c_str(), text.data(), text.size(), nullptr) != FILEIO_OK) {
                refused = n;
                EXPECT_EQ(errno, c.error);
            }
        }
        errno = 0;
        EXPECT_EQ(writer.Finish(), FILEIO_FAILED);
        EXPECT_EQ(errno, c.error);
        EXPECT_EQ(writer.FailedPath(), PagePath(failing));
        EXPECT_EQ(*c.calls, failing) << "files written after the failure";
        EXPECT_TRUE(refused == 0 || refused > failing) << refused;
        EXPECT_EQ(writer.Commit(), FILEIO_FAILED);
        FileCalls = real;
        EXPECT_EQ(FolderNames("u"), std::vector<std::string>{"p700.dat"});
        EXPECT_EQ(Contents(PagePath(failing).c_str()), "old");
        // The next batch starts afresh.
        PageWriter next;
        ASSERT_EQ(next.Write("u/b.dat", "b", 1, nullptr), FILEIO_OK);
        ASSERT_EQ(next.Commit(), FILEIO_OK);
        EXPECT_EQ(Contents("u/b.dat"), "b");
    }
}
