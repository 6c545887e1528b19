// SPDX-License-Identifier: GPL-3.0-or-later
// The user list: the startup file's bytes, every outcome of the logon check
// with its notice, the IDs that are refused, and failed saves.
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include "storage/pages/pageformat.h"
#include "storage/pages/pagenames.h"
#include "storage/pwhash.h"
#include "storage/userlist.h"
#include "storage_scratch.h"

namespace {

class UserListTest : public StorageTest {
protected:
    void SetUp() override
    {
        StorageTest::SetUp();
        memset(IdList, 0, sizeof IdList);
        ForgetNewId();
    }

    /* Puts a user into entry n as a registration would have. */
    static void Register(int n, const char* id, const char* password)
    {
        memset(&IdList[n], 0, sizeof IdList[n]);
        strncpy(IdList[n].id, id, sizeof IdList[n].id);
        ASSERT_EQ(HashPassword(IdList[n].id, password,
                               reinterpret_cast<unsigned char*>(IdList[n].password)),
                  0);
    }

    /* Runs the logon check for a typed ID and password and returns its
       result and the one notice it showed. */
    static std::pair<int, std::string> LogOn(const char* id, const char* password)
    {
        Type(id, password);
        HeadlessClearMessageBoxes();
        int result = CheckValidUserId();
        std::vector<std::string> texts = HeadlessMessageTexts();
        EXPECT_EQ(texts.size(), 1u) << id;
        return {result, texts.empty() ? "" : texts.back()};
    }

    /* A new ID's logon with the password typed the second time. */
    static std::pair<int, std::string> RegisterByLogOn(const char* id, const char* password)
    {
        EXPECT_EQ(LogOn(id, password), std::make_pair(LOGON_PASSWORD_AGAIN, std::string(AskAgain)));
        return LogOn(id, password);
    }

    static constexpr const char* AskAgain = "New user: type the same password again!";
};

TEST_F(UserListTest, EmptyListIsStoredAsAddendBytes)
{
    SaveMainFile();
    EXPECT_EQ(FileBytes(MAINFILE_NAME), Bytes(MAINFILE_SIZE, MainFileAddend));
    memset(IdList, 0x11, sizeof IdList);
    LoadMainFile();
    const unsigned char* list = reinterpret_cast<const unsigned char*>(IdList);
    EXPECT_TRUE(std::all_of(list, list + sizeof IdList, [](unsigned char b) { return b == 0; }));
}

TEST_F(UserListTest, StartupFileIsWrittenBackByteForByte)
{
    // Every byte value once and more, with an entry behind a gap.
    Bytes file(MAINFILE_SIZE);
    for (size_t i = 0; i < file.size(); i++) {
        file[i] = static_cast<unsigned char>(i * 37 + 5);
    }
    for (size_t i = 32; i < 48; i++) {
        file[i] = MainFileAddend; // entry 2 empty
    }
    PutFileBytes(MAINFILE_NAME, file);
    LoadMainFile();
    EXPECT_EQ(IdList[1].id[0], static_cast<char>(file[16] - MainFileAddend));
    EXPECT_EQ(IdList[2].id[0], 0);
    SaveMainFile();
    EXPECT_EQ(FileBytes(MAINFILE_NAME), file);

    // Bytes behind the first 160 are not read, and the next save drops them.
    Bytes longer = file;
    longer.resize(MAINFILE_SIZE + 40, 0x77);
    PutFileBytes(MAINFILE_NAME, longer);
    LoadMainFile();
    SaveMainFile();
    EXPECT_EQ(FileBytes(MAINFILE_NAME), file);
}

TEST_F(UserListTest, ShortStartupFileYieldsOnlyItsWholeRecords)
{
    Bytes file(2 * sizeof(IdEntry) + 9, static_cast<unsigned char>('k' + MainFileAddend));
    PutFileBytes(MAINFILE_NAME, file);
    LoadMainFile();
    EXPECT_EQ(std::string(IdList[1].id, 8), "kkkkkkkk");
    const unsigned char* rest = reinterpret_cast<const unsigned char*>(&IdList[2]);
    EXPECT_TRUE(
        std::all_of(rest, rest + 8 * sizeof(IdEntry), [](unsigned char b) { return b == 0; }));
}

/* A startup file of the older form: each record the ID and the password
   as typed, every byte plus the addend. */
static Bytes OlderStartupFile(const std::vector<std::pair<std::string, std::string>>& users)
{
    Bytes file(MAINFILE_SIZE, MainFileAddend);
    for (size_t n = 0; n < users.size(); n++) {
        for (size_t i = 0; i < users[n].first.size(); i++) {
            file[16 * n + i] = static_cast<unsigned char>(users[n].first[i] + MainFileAddend);
        }
        for (size_t i = 0; i < users[n].second.size(); i++) {
            file[16 * n + 8 + i] = static_cast<unsigned char>(users[n].second[i] + MainFileAddend);
        }
    }
    return file;
}

/* A page of id with one note, scrambled with the key of password. */
static void PutPage(const char* id, const char* password,
                    void (*put)(const std::string&, const Bytes&))
{
    std::filesystem::create_directory(id);
    Page page;
    EmptyPage(&page);
    strcpy(page.slot[3].text, "Dentist");
    page.slot[3].x = PageNoteX();
    page.slot[3].y = PageNoteY(3);
    unsigned char data[PAGE_FILE_SIZE];
    EncodePage(&page, PageKey::OfPassword(password), data);
    struct tm date = {};
    date.tm_mday = 5;
    date.tm_year = 27;
    char path[PAGE_PATH_SIZE];
    ASSERT_EQ(FormatPagePath(id, &date, path, sizeof path), 0);
    put(path, Bytes(data, data + sizeof data));
}

TEST_F(UserListTest, OlderStartupFileIsTakenAndRewrittenWithHashes)
{
    const Bytes older = OlderStartupFile({{"ana", "secret"}, {"bob", "12345678"}, {"cy", ""}});
    PutFileBytes(MAINFILE_NAME, older);
    PutPage("ana", "secret", PutFileBytes);
    PutPage("bob", "12345678", PutFileBytes);
    LoadMainFile();
    // Written at once in today's form, so that no later read judges it again.
    const Bytes now = FileBytes(MAINFILE_NAME);
    ASSERT_EQ(now.size(), size_t(MAINFILE_SIZE));
    EXPECT_NE(now, older);
    EXPECT_EQ(LogOn("ana", "secret"), std::make_pair(1, std::string("Access granted!")));
    EXPECT_EQ(LogOn("bob", "12345678"), std::make_pair(1, std::string("Access granted!")));
    EXPECT_EQ(LogOn("cy", ""), std::make_pair(1, std::string("Access granted!")));
    EXPECT_EQ(LogOn("ana", "secre"),
              std::make_pair(LOGON_PASSWORD_AGAIN, std::string("Password not valid!")));
    // The older password kept as typed is gone from the file.
    EXPECT_EQ(std::search(now.begin(), now.end(), older.begin() + 8, older.begin() + 14),
              now.end());
    LoadMainFile();
    EXPECT_EQ(FileBytes(MAINFILE_NAME), now);
    EXPECT_EQ(LogOn("ana", "secret"), std::make_pair(1, std::string("Access granted!")));
}

TEST_F(UserListTest, StoredHashTypedAsPasswordIsRefused)
{
    // A file of today's form whose stored password reads as text: the
    // user's pages, of another key, tell that it is no typed password.
    // And a file of today's form as it is: its stored bytes typed.
    const Bytes shaped = OlderStartupFile({{"ana", "k9#Qx!2w"}});
    PutFileBytes(MAINFILE_NAME, shaped);
    PutPage("ana", "secret", PutFileBytes);
    LoadMainFile();
    EXPECT_EQ(FileBytes(MAINFILE_NAME), shaped);
    EXPECT_EQ(LogOn("ana", "k9#Qx!2w"),
              std::make_pair(LOGON_PASSWORD_AGAIN, std::string("Password not valid!")));

    Register(0, "bob", "secret");
    std::string stored(IdList[0].password, strnlen(IdList[0].password, 8));
    SaveMainFile();
    LoadMainFile();
    EXPECT_EQ(LogOn("bob", stored.c_str()),
              std::make_pair(LOGON_PASSWORD_AGAIN, std::string("Password not valid!")));
    EXPECT_EQ(LogOn("bob", "secret"), std::make_pair(1, std::string("Access granted!")));
}

TEST_F(UserListTest, MissingStartupFileEndsTheProgram)
{
    EXPECT_EXIT(
        {
            atexit(PrintNotices);
            LoadMainFile();
        },
        ::testing::ExitedWithCode(1), "notice: Error in Loading Startup File");
}

TEST_F(UserListTest, LogonOutcomesInOrder)
{
    struct Step {
        const char* id;
        const char* password;
        int result;
        const char* notice;
    };
    const int again = LOGON_PASSWORD_AGAIN;
    const Step steps[] = {
        {"anna", "secret", again, AskAgain},
        {"anna", "secret", 1, "New User Added!"},
        {"anna", "secret", 1, "Access granted!"},
        {"anna", "Secret", again, "Password not valid!"},
        {"Anna", "secret", again, AskAgain},
        {"Anna", "secreT", again, "Passwords do not match: no user added!"},
        {"Anna", "secret", again, AskAgain},
        {"Anna", "secret", 1, "New User Added!"},
        // Enter after the ID, meant as Tab, registers nobody.
        {"bob", "", again, "A new user needs a password: no user added!"},
        {"bob", "x", again, AskAgain},
        // Another ID between the two asks anew.
        {"carl", "x", again, AskAgain},
        {"bob", "x", again, AskAgain},
        {"bob", "x", 1, "New User Added!"},
        {"bob", "", again, "Password not valid!"},
        {"abcdefgh", "12345678", again, AskAgain},
        {"abcdefgh", "12345678", 1, "New User Added!"},
        {"abcdefgh", "1234567", again, "Password not valid!"},
        {"\xC3\xA9ric", "p\xC3\xA4ss", again, AskAgain},
        {"\xC3\xA9ric", "p\xC3\xA4ss", 1, "New User Added!"},
    };
    // A loose umask must not make the planner's files readable by others.
    mode_t umaskBefore = umask(0);
    SaveMainFile();
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.id) + " / " + s.password);
        EXPECT_EQ(LogOn(s.id, s.password), std::make_pair(s.result, std::string(s.notice)));
        // Each registration is in the startup file at once.
        Bytes file = FileBytes(MAINFILE_NAME);
        ASSERT_EQ(file.size(), size_t(MAINFILE_SIZE));
        const unsigned char* list = reinterpret_cast<const unsigned char*>(IdList);
        for (size_t i = 0; i < file.size(); i++) {
            ASSERT_EQ(file[i], static_cast<unsigned char>(list[i] + MainFileAddend)) << i;
        }
    }
    umask(umaskBefore);
    EXPECT_EQ(FolderNames("."), (std::vector<std::string>{"Anna", "abcdefgh", "anna", "bob",
                                                          MAINFILE_NAME, "\xC3\xA9ric"}));
    for (const std::string& name : FolderNames(".")) {
        struct stat info;
        ASSERT_EQ(lstat(name.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, name == MAINFILE_NAME ? 0600u : 0700u) << name;
    }
    const char* order[] = {"anna", "Anna", "bob", "abcdefgh", "\xC3\xA9ric"};
    for (int n = 0; n < 5; n++) {
        EXPECT_EQ(strncmp(IdList[n].id, order[n], 8), 0) << n;
    }
    EXPECT_EQ(memcmp(IdList[3].id, "abcdefgh", 8), 0); // no room for a zero
    EXPECT_EQ(IdList[5].id[0], 0);

    // The file holds the hash of the password, never the password.
    unsigned char hash[PWHASH_STORED_SIZE];
    ASSERT_EQ(HashPassword("anna", "secret", hash), 0);
    Bytes file = FileBytes(MAINFILE_NAME);
    for (int i = 0; i < PWHASH_STORED_SIZE; i++) {
        EXPECT_EQ(file[8 + i], static_cast<unsigned char>(hash[i] + MainFileAddend)) << i;
    }
    EXPECT_NE(memcmp(IdList[0].password, "secret\0\0", 8), 0);
    // The same password of another user has another stored form.
    EXPECT_NE(memcmp(IdList[0].password, IdList[1].password, 8), 0);
}

/* A registration that could not outlive the run is refused: without a
   user folder, or without the new entry in the startup file, nobody is
   registered and nothing is left behind. */
TEST_F(UserListTest, RegistrationThatCannotBeKeptIsRefused)
{
    struct Case {
        const char* name;
        void (*make)(void);
        const char* notice;
    };
    const Case cases[] = {
        {"a file in place of the user folder", [] { std::ofstream("anna") << "x"; },
         "User folder could not be made: no user added!"},
        {"a link in place of the user folder", [] { ASSERT_EQ(symlink("/tmp", "anna"), 0); },
         "User folder could not be made: no user added!"},
        {"the startup file cannot be written",
         [] {
             FileCalls.renameat = [](int, const char*, int, const char*) {
                 return errno = EROFS, -1;
             };
         },
         "Error in Saving Startup File"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaveMainFile();
        const Bytes before = FileBytes(MAINFILE_NAME);
        const FileCallTable calls = FileCalls;
        EXPECT_EQ(LogOn("anna", "pw").first, LOGON_PASSWORD_AGAIN);
        c.make();
        EXPECT_EQ(LogOn("anna", "pw"), std::make_pair(0, std::string(c.notice)));
        FileCalls = calls;
        EXPECT_EQ(IdList[0].id[0], 0);
        EXPECT_EQ(FileBytes(MAINFILE_NAME), before);
        struct stat info;
        EXPECT_TRUE(lstat("anna", &info) != 0 || !S_ISDIR(info.st_mode)) << "a folder was left";
        std::filesystem::remove("anna");
    }
}

TEST_F(UserListTest, FullListRefusesANewUserButAdmitsTheTen)
{
    for (int n = 0; n < ID_COUNT - 1; n++) {
        std::string id = "user" + std::to_string(n);
        strncpy(IdList[n].id, id.c_str(), sizeof IdList[n].id);
        memset(IdList[n].password, n + 1, sizeof IdList[n].password);
    }
    Register(ID_COUNT - 1, "last", "pw");
    IdEntry before[ID_COUNT];
    memcpy(before, IdList, sizeof before);

    EXPECT_EQ(
        LogOn("eleventh", "pw"),
        std::make_pair(0, std::string("User limit exceeded: Information Will NOT be saved!")));
    EXPECT_EQ(memcmp(before, IdList, sizeof before), 0);
    EXPECT_FALSE(std::filesystem::exists("eleventh"));
    EXPECT_EQ(LogOn("last", "pw"), std::make_pair(1, std::string("Access granted!")));
}

TEST_F(UserListTest, UserBehindAGapIsRegisteredAgainInTheGap)
{
    Register(1, "carol", "old");
    EXPECT_EQ(RegisterByLogOn("carol", "new"), std::make_pair(1, std::string("New User Added!")));
    EXPECT_STREQ(IdList[0].id, "carol");
}

TEST_F(UserListTest, IdsThatAreNoPlainNameAreRefused)
{
    const char* refused[] = {"",   ".",  "..",   "/",    "a/b",   "../x",   "a\\b",
                             "\\", "\t", "a\nb", "\x1f", "x\x7f", "\x1b[2J"};
    Register(0, "anna", "pw");
    IdEntry before[ID_COUNT];
    memcpy(before, IdList, sizeof before);
    for (const char* id : refused) {
        SCOPED_TRACE(id);
        EXPECT_EQ(LogOn(id, "pw"), std::make_pair(0, std::string("User ID not valid!")));
    }
    EXPECT_EQ(memcmp(before, IdList, sizeof before), 0);
    EXPECT_TRUE(FolderNames(".").empty());
}

/* Leaves too little address space for the hash's 64 MiB, runs the logon
   check and ends the process: 0 when it refused without registering. */
[[noreturn]] static void LogOnWithLittleMemory(void)
{
    long pages = 0;
    FILE* statm = fopen("/proc/self/statm", "r");
    if (statm == nullptr || fscanf(statm, "%ld", &pages) != 1) {
        exit(3);
    }
    fclose(statm);
    rlim_t limit = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (16 << 20);
    struct rlimit rl = {limit, limit};
    if (setrlimit(RLIMIT_AS, &rl) != 0) {
        exit(3);
    }
    int result = CheckValidUserId();
    PrintNotices();
    exit(result == 0 && IdList[0].id[0] == 0 ? 0 : 4);
}

/* AddressSanitizer reserves terabytes of address space for its shadow
   memory and maps more as it goes, so a limit on the address space says
   nothing about the hash there. */
#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER 1
#endif
#endif

TEST_F(UserListTest, PasswordThatCannotBeHashedRefusesTheLogon)
{
#ifdef UNDER_ADDRESS_SANITIZER
    GTEST_SKIP() << "an address space limit cannot be set under AddressSanitizer";
#endif
    Type("anna", "pw");
    EXPECT_EXIT(LogOnWithLittleMemory(), ::testing::ExitedWithCode(0),
                "notice: Password could not be checked!");
    EXPECT_FALSE(std::filesystem::exists("anna"));
}

TEST_F(UserListTest, FailedSaveKeepsTheOldStartupFile)
{
    Register(0, "anna", "pw");
    SaveMainFile();
    const Bytes old = FileBytes(MAINFILE_NAME);
    strncpy(IdList[1].id, "bob", sizeof IdList[1].id);
    for (const SaveFault& fault : SaveFaults) {
        SCOPED_TRACE(fault.name);
        EXPECT_EXIT(
            {
                fault.inject();
                atexit(PrintNotices);
                SaveMainFile();
            },
            ::testing::ExitedWithCode(1), "notice: Error in Saving Startup File");
        EXPECT_EQ(FileBytes(MAINFILE_NAME), old);
        EXPECT_EQ(FolderNames("."), std::vector<std::string>{MAINFILE_NAME});
    }
}

} // namespace
