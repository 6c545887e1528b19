// SPDX-License-Identifier: GPL-3.0-or-later
// vorlix-admin's commands for one user: a new password, the removal from
// the list, and the agenda and search that read the notes from a shell.
// Each runs as a program on planner folders made by the planner's own code.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "admin_fixture.h"
#include "admin_run.h"
#include "calendar/calendar.h"
#include "daypage/slots.h"
#include "storage/folderlock.h"
#include "storage/pages/pageconflicts.h"
#include "storage/pages/pageevents.h"
#include "storage/keychange.h"
#include "storage/userfile.h"
#include "storage/userlist.h"

namespace {

const char NewPassword[] = "n3w";
const std::string OldPassword = FIXTURE_PASSWORD;

/* The three lines passwd reads: the old password, the new one twice. */
std::string PasswdInput(const std::string& old, const std::string& typed, const std::string& again)
{
    return old + "\n" + typed + "\n" + again + "\n";
}

/* Today's date as remove names the kept folder. */
std::string TodayDigits()
{
    time_t now = time(nullptr);
    struct tm today;
    localtime_r(&now, &today);
    char day[16];
    strftime(day, sizeof day, "%Y%m%d", &today);
    return day;
}

class AdminUserTest : public AdminTest {
protected:
    /* The notes of anna as export writes them, taken from the clean folder. */
    std::string AnnaExport()
    {
        Run run = Admin("export anna --format text", OldPassword + "\n");
        EXPECT_EQ(run.code, 0) << run.err;
        return run.out;
    }

    /* Logs anna on in this process as the planner does after its start,
       with the old and with the new password. Exactly one must be admitted,
       and with it every note of the fixture must read back as saved. */
    std::string PlannerAdmits()
    {
        LoadMainFile();
        std::string admitted;
        for (const std::string& password : {OldPassword, std::string(NewPassword)}) {
            Type(FIXTURE_ID, password.c_str());
            if (CheckValidUserId() != 1) {
                continue;
            }
            EXPECT_EQ(admitted, "") << "both passwords admitted";
            admitted = password;
            static struct tm page;
            for (int i = 0; i < FixtureNoteCount; i++) {
                const FixtureNote& note = FixtureNotes[i];
                ltime = &page;
                char typed[16];
                snprintf(typed, sizeof typed, "%s", note.date);
                ChangeDate(typed, 0);
                FindDayofWeek();
                ClearData();
                LoadUserFile();
                EXPECT_EQ(std::string(DataLine[20 - note.hour].text), note.text) << note.date;
            }
        }
        EXPECT_NE(admitted, "") << "neither password admitted";
        return admitted;
    }

    /* The same through vorlix-admin's own logon: export with each password. */
    std::string ToolAdmits(const std::string& expected)
    {
        std::string admitted;
        for (const std::string& password : {OldPassword, std::string(NewPassword)}) {
            Run run = Admin("export anna --format text", password + "\n");
            if (run.code != 0) {
                EXPECT_EQ(run.err, "vorlix-admin: Password not valid!\n");
                continue;
            }
            EXPECT_EQ(admitted, "") << "both passwords admitted";
            admitted = password;
            EXPECT_EQ(run.out, expected);
        }
        EXPECT_NE(admitted, "") << "neither password admitted";
        return admitted;
    }

    /* bert's note, untouched by anything done to anna. */
    void BertUntouched()
    {
        Run run = Admin("export bert --format text", FIXTURE_OTHER_PASSWORD "\n");
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, "1996-01-05 10:00  Bert's note\n");
    }

    /* The planner folder made anew from a copy in the scratch folder. */
    void Restore(const std::string& copy)
    {
        ASSERT_EQ(chdir(".."), 0);
        std::filesystem::remove_all("planner");
        std::filesystem::copy(copy, "planner", std::filesystem::copy_options::recursive);
        ASSERT_EQ(chdir("planner"), 0);
    }
};

/* Every argument error of the four commands: its message, then the usage. */
TEST_F(AdminUserTest, ArgumentErrors)
{
    const std::string usage = Admin("").err.substr(strlen("vorlix-admin: no command given\n"));
    ASSERT_EQ(usage.rfind("usage: vorlix-admin", 0), 0u);
    struct Case {
        const char* args;
        const char* err;
    };
    const Case cases[] = {
        {"passwd", "passwd needs a user ID"},
        {"passwd anna bert", "passwd: unexpected argument 'bert'"},
        {"passwd --force", "passwd: unknown option '--force'"},
        {"remove", "remove needs a user ID"},
        {"remove anna bert", "remove: unexpected argument 'bert'"},
        {"remove anna --yes", "remove: unknown option '--yes'"},
        {"agenda", "agenda needs a user ID"},
        {"agenda anna bert", "agenda: unexpected argument 'bert'"},
        {"agenda anna --to 1/1/96", "agenda: unknown option '--to'"},
        {"agenda anna --days", "--days needs a number of days"},
        {"agenda anna --days 0", "--days: a number from 1 to 36525, not '0'"},
        {"agenda anna --days -3", "--days: a number from 1 to 36525, not '-3'"},
        {"agenda anna --days 36526", "--days: a number from 1 to 36525, not '36526'"},
        {"agenda anna --days 7x", "--days: a number from 1 to 36525, not '7x'"},
        {"search", "search needs a user ID and a text"},
        {"search anna", "search needs a user ID and a text"},
        {"search anna a b", "search: unexpected argument 'b'"},
        {"search anna a --all", "search: unknown option '--all'"},
        {"search anna $'\\xff'", "search: the text is no UTF-8 text"},
    };
    ASSERT_EQ(MakePlannerFolder(1), 0);
    const auto before = Tree(".");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Run run = Shell(std::string("bash -c \"'") + VORLIX_ADMIN + "' " + c.args + "\"");
        EXPECT_EQ(run.code, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "vorlix-admin: " + std::string(c.err) + "\n" + usage);
    }
    EXPECT_EQ(Tree("."), before);
}

/* The agenda takes every form of a date, each the same day. */
TEST_F(AdminUserTest, AgendaTakesEveryFormOfADate)
{
    ASSERT_EQ(MakePlannerFolder(1), 0);
    const std::string expected =
        Admin("agenda anna --from 1/5/96 --days 1", OldPassword + "\n").out;
    ASSERT_NE(expected.find("Dentist"), std::string::npos) << expected;
    for (const char* form : {"1996-01-05", "01/05/1996", "1/5/1996", "01/05/96"}) {
        SCOPED_TRACE(form);
        Run run = Admin(std::string("agenda anna --days 1 --from ") + form, OldPassword + "\n");
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, expected);
    }
}

TEST_F(AdminUserTest, PasswdWithANewTextKeyRescramblesEveryFileOfTheUser)
{
    ASSERT_EQ(MakePlannerFolder(1), 0);
    const std::string expected = AnnaExport();
    const auto before = Tree(".");
    PutText("anna/readme.txt", "kept as it is");
    // The conflict record holds note text under the key of the pages.
    PageStore pages;
    pages.id = FIXTURE_ID;
    pages.key = PageKey::OfPassword(OldPassword.c_str());
    PageConflict kept{};
    kept.date.tm_year = 96;
    kept.date.tm_mday = 5;
    kept.slot = 10;
    kept.other = {60, 55, "From the phone"};
    ASSERT_EQ(AddPageConflicts(&pages, {kept}), FILEIO_OK);
    // So does a record of events.
    const PageEvent standUp = {570, 585, PAGE_EVENT_SERVER, "standup@phone", "", "Stand-up"};
    ASSERT_EQ(WritePageEvents(&pages, &kept.date, {standUp}), FILEIO_OK);
    // Run by root in a folder of another user, the copy keeps the owner,
    // or that user's planner could no longer save.
    const uid_t owner = geteuid() == 0 ? 4321 : geteuid();
    const gid_t group = geteuid() == 0 ? 4322 : getegid();
    for (const auto& entry : std::filesystem::recursive_directory_iterator("anna")) {
        ASSERT_EQ(chown(entry.path().c_str(), owner, group), 0);
    }
    ASSERT_EQ(chown("anna", owner, group), 0);
    Run run = Admin("passwd anna", PasswdInput(OldPassword, NewPassword, NewPassword));
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");

    // Every user file changed in its text bytes only, by the difference
    // of the keys; everything else is byte for byte as it was.
    const unsigned char delta = static_cast<unsigned char>(('n' + '3') - ('s' + '3'));
    const auto after = Tree(".");
    EXPECT_EQ(after.size(), before.size() + 3);
    for (const auto& [path, bytes] : before) {
        SCOPED_TRACE(path);
        if (path.rfind("anna/", 0) != 0) {
            if (path != MAINFILE_NAME) {
                EXPECT_EQ(after.at(path), bytes);
            }
            continue;
        }
        Bytes shifted = bytes;
        for (size_t i = 0; i < shifted.size(); i++) {
            if (i % USERFILE_RECORD_SIZE >= 12) {
                shifted[i] = static_cast<unsigned char>(shifted[i] + delta);
            }
        }
        EXPECT_EQ(after.at(path), shifted);
        struct stat info;
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mtime, FIXTURE_MTIME);
        EXPECT_EQ(info.st_uid, owner);
        EXPECT_EQ(info.st_gid, group);
    }
    struct stat folderInfo;
    ASSERT_EQ(stat("anna", &folderInfo), 0);
    EXPECT_EQ(folderInfo.st_uid, owner);
    EXPECT_EQ(Text("anna/readme.txt"), "kept as it is");
    EXPECT_EQ(FolderNames("."), (std::vector<std::string>{"anna", "bert", MAINFILE_NAME}));
    std::vector<PageConflict> read;
    pages.key = PageKey::OfPassword(NewPassword);
    ASSERT_EQ(ReadPageConflicts(&pages, &read), FILEIO_OK);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_STREQ(read[0].other.text, "From the phone");
    std::vector<PageEvent> events;
    ASSERT_EQ(ReadPageEvents(&pages, &kept.date, &events), FILEIO_OK);
    EXPECT_EQ(events, std::vector<PageEvent>{standUp});

    EXPECT_EQ(PlannerAdmits(), NewPassword);
    EXPECT_EQ(ToolAdmits(expected), NewPassword);
    BertUntouched();
    EXPECT_EQ(Admin("check").out, "anna/readme.txt: no user file of a date 1995-2094 for anna\n");
}

TEST_F(AdminUserTest, PasswdWithTheSameTextKeyChangesOnlyTheStartupFile)
{
    ASSERT_EQ(MakePlannerFolder(1), 0);
    const std::string expected = AnnaExport();
    auto before = Tree(".");
    // "3s" begins with the same two bytes in the other order: the same key.
    Run run = Admin("passwd anna", PasswdInput(OldPassword, "3s", "3s"));
    EXPECT_EQ(run.code, 0) << run.err;
    auto after = Tree(".");
    EXPECT_NE(after[MAINFILE_NAME], before[MAINFILE_NAME]);
    after.erase(MAINFILE_NAME);
    before.erase(MAINFILE_NAME);
    EXPECT_EQ(after, before);
    Run old = Admin("export anna --format text", OldPassword + "\n");
    EXPECT_EQ(old.err, "vorlix-admin: Password not valid!\n");
    Run now = Admin("export anna --format text", "3s\n");
    EXPECT_EQ(now.out, expected);

    // A user who never saved a page has no folder to re-scramble.
    std::filesystem::remove_all("bert");
    EXPECT_EQ(Admin("passwd bert", PasswdInput(FIXTURE_OTHER_PASSWORD, "other", "other")).code, 0);
    Type(FIXTURE_OTHER_ID, "other");
    LoadMainFile();
    EXPECT_EQ(CheckValidUserId(), 1);
}

TEST_F(AdminUserTest, PasswdRefusalsChangeNothing)
{
    ASSERT_EQ(MakePlannerFolder(1), 0);
    mkdir("../other", 0777);
    struct Case {
        const char* name;
        const char* args;
        std::string input;
        const char* err;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"wrong old password", "passwd anna", PasswdInput("S3cret", "x", "x"),
         "vorlix-admin: Password not valid!\n", nullptr},
        {"no input", "passwd anna", "", "vorlix-admin: no password given\n", nullptr},
        {"no new password", "passwd anna", OldPassword + "\n",
         "vorlix-admin: no new password given\n", nullptr},
        {"typed differently", "passwd anna", PasswdInput(OldPassword, "new1", "new2"),
         "vorlix-admin: the new passwords differ\n", nullptr},
        {"too long", "passwd anna", PasswdInput(OldPassword, "ninechars", "ninechars"),
         "vorlix-admin: a password holds at most 8 bytes\n", nullptr},
        {"unknown user", "passwd carl", PasswdInput("x", "y", "y"),
         "vorlix-admin: no user carl in vorlix.str\n", nullptr},
        {"no plain file in the folder", "passwd anna",
         PasswdInput(OldPassword, NewPassword, NewPassword),
         "vorlix-admin: cannot change the text key of anna/link: it is no plain file\n",
         [] { ASSERT_EQ(symlink("../bert/b000596.dat", "anna/link"), 0); }},
        {"planner running", "passwd anna", PasswdInput(OldPassword, NewPassword, NewPassword),
         "vorlix-admin: Vorlix to Do is running in this folder: quit it before changing a password\n",
         [] { ASSERT_EQ(TryLockPlannerFolder(), 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.prepare) {
            c.prepare();
        }
        const auto before = Tree(".");
        const auto names = FolderNames(".");
        Run run = Admin(c.args, c.input);
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(Tree("."), before);
        EXPECT_EQ(FolderNames("."), names);
    }
    // The planner's lock goes with this process to another folder.
    ASSERT_EQ(chdir("../other"), 0);
    ASSERT_EQ(TryLockPlannerFolder(), 1);
    ASSERT_EQ(chdir("../planner"), 0);
}

/* The tool is killed before each of its calls that change the disk, one
   at a time, by strace. After each kill the user can log on with either
   the old or the new password, never both and never neither, and reads
   every note; the next start of the planner, or the next logon of the
   tool, leaves nothing of the change behind. */
TEST_F(AdminUserTest, PasswdKilledAtEveryStepLeavesTheOldOrTheNewPassword)
{
    ASSERT_EQ(MakePlannerFolder(1), 0);
    const std::string expected = AnnaExport();
    std::filesystem::copy(".", "../clean", std::filesystem::copy_options::recursive);
    const std::string input = PasswdInput(OldPassword, NewPassword, NewPassword);
    const std::vector<std::string> folder = {"anna", "bert", MAINFILE_NAME};
    int kills = 0;
    // Files are written through their open folder, so renames are renameat.
    for (const char* call : {"mkdir", "chmod", "fchmod", "write", "utimensat", "fdatasync", "fsync",
                             "renameat", "renameat2", "unlink", "unlinkat"}) {
        for (int n = 1;; n++) {
            SCOPED_TRACE(std::string(call) + " " + std::to_string(n));
            Restore("clean");
            // LeakSanitizer cannot run under ptrace; in a sanitized build
            // the traced tool does without it.
            Run run = Shell("ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" " +
                                std::string(VORLIX_STRACE) + " -o /dev/null -e inject=" + call +
                                ":signal=KILL:when=" + std::to_string(n) + " '" + VORLIX_ADMIN +
                                "' passwd anna",
                            input);
            if (run.code == 0) {
                EXPECT_GT(n, 1) << "never called";
                EXPECT_EQ(PlannerAdmits(), NewPassword);
                EXPECT_EQ(FolderNames("."), folder);
                break;
            }
            ASSERT_TRUE(run.code == 128 + SIGKILL || run.code == -1) << run.code << run.err;
            kills++;
            // Either of the two finishes the change or undoes it. The
            // planner's start also removes a copy whose building was cut
            // short; the tool's logon, which may not hold the folder lock,
            // leaves that to the next passwd.
            const std::string admitted = n % 2 ? PlannerAdmits() : ToolAdmits(expected);
            if (n % 2) {
                EXPECT_EQ(FolderNames("."), folder);
            }
            // And the next change, run to its end, starts from there.
            Run again = Admin("passwd anna", PasswdInput(admitted, NewPassword, NewPassword));
            EXPECT_EQ(again.code, 0) << again.err;
            EXPECT_EQ(ToolAdmits(expected), NewPassword);
            EXPECT_EQ(FolderNames("."), folder);
            ASSERT_FALSE(HasFailure());
        }
    }
    EXPECT_GT(kills, 30);
    BertUntouched();
}

TEST_F(AdminUserTest, RemoveMovesTheLaterUsersUpAndKeepsTheNotes)
{
    ASSERT_EQ(MakePlannerFolder(1), 0);
    ASSERT_EQ(RegisterUser("carl", "c"), 0);
    ASSERT_EQ(SaveNote("carl", "c", "03/01/96", 9, "Carl's note"), 0);
    const auto anna = Tree("anna");

    Run run = Admin("remove anna");
    EXPECT_EQ(run.code, 0) << run.err;
    const std::string kept = "anna.removed-" + TodayDigits();
    EXPECT_EQ(run.out, "The notes of anna are kept in " + kept + ".\n");
    EXPECT_EQ(Admin("users").out, "bert\ncarl\n");
    EXPECT_EQ(Tree(kept), anna);
    EXPECT_FALSE(std::filesystem::exists("anna"));
    // The kept folder is no fault, and the later users still log on.
    Run check = Admin("check");
    EXPECT_EQ(check.code, 0) << check.out;
    EXPECT_EQ(check.out, "");
    BertUntouched();
    EXPECT_EQ(Admin("export carl --format text", "c\n").out, "1996-03-01 09:00  Carl's note\n");

    // Registered again, anna starts with an empty folder; removed again on
    // the same day, her second folder is kept beside the first.
    ASSERT_EQ(RegisterUser(FIXTURE_ID, "again"), 0);
    ASSERT_EQ(SaveNote(FIXTURE_ID, "again", "01/05/96", 12, "Second life"), 0);
    EXPECT_EQ(Admin("users").out, "bert\ncarl\nanna\n");
    Run second = Admin("remove anna");
    EXPECT_EQ(second.code, 0) << second.err;
    EXPECT_EQ(second.out, "The notes of anna are kept in " + kept + "-2.\n");
    EXPECT_EQ(FolderNames(kept + "-2"), std::vector<std::string>{"a000596.dat"});
    EXPECT_EQ(Admin("check").out, "");

    // With --delete-notes nothing of the user is left.
    Run deleted = Admin("remove bert --delete-notes");
    EXPECT_EQ(deleted.code, 0) << deleted.err;
    EXPECT_EQ(deleted.out, "");
    EXPECT_EQ(Admin("users").out, "carl\n");
    EXPECT_EQ(FolderNames("."),
              (std::vector<std::string>{kept, kept + "-2", "carl", MAINFILE_NAME}));
}

TEST_F(AdminUserTest, RemoveAsksOnATerminalAndRefusesWhatItCannotDo)
{
    ASSERT_EQ(MakePlannerFolder(1), 0);
    const auto before = Tree(".");
    // script gives the tool a terminal; the terminal echoes the answer.
    const std::string onTerminal = std::string("script -qec \"'") + VORLIX_ADMIN +
                                   "' remove anna\" /dev/null";
    Run no = Shell(onTerminal, "n\n");
    EXPECT_NE(no.out.find("Remove the user anna? The notes are kept in anna.removed-" +
                          TodayDigits() + ". [y/N] vorlix-admin: nothing removed"),
              std::string::npos)
        << no.out;
    EXPECT_EQ(Tree("."), before);

    struct Case {
        const char* args;
        const char* err;
    };
    const Case cases[] = {
        {"remove carl", "vorlix-admin: no user carl in vorlix.str\n"},
        {"remove annabella", "vorlix-admin: no user annabella in vorlix.str\n"},
        {"remove ../anna", "vorlix-admin: User ID not valid!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Run run = Admin(c.args);
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(Tree("."), before);
    }
    ASSERT_EQ(TryLockPlannerFolder(), 1);
    Run running = Admin("remove anna");
    EXPECT_EQ(running.code, 1);
    EXPECT_EQ(
        running.err,
        "vorlix-admin: Vorlix to Do is running in this folder: quit it before removing a user\n");
    EXPECT_EQ(Tree("."), before);
    mkdir("../other", 0777);
    ASSERT_EQ(chdir("../other"), 0);
    ASSERT_EQ(TryLockPlannerFolder(), 1);
    ASSERT_EQ(chdir("../planner"), 0);

    Run yes = Shell(onTerminal, "y\n");
    EXPECT_EQ(yes.code, 0) << yes.out;
    EXPECT_EQ(Admin("users").out, "bert\n");
}

TEST_F(AdminUserTest, AgendaShowsTheDaysWithNotesUnderTheirHeadings)
{
    ASSERT_EQ(MakePlannerFolder(1), 0);
    const std::string password = OldPassword + "\n";
    struct Case {
        const char* args;
        std::string out;
    };
    const Case cases[] = {
        {"--from 1/5/96 --days 1",
         "FRIDAY JANUARY 5, 1996\n"
         " 8:00A  Früh: Kaffee ☕ mit Ärger 🙂\n"
         "10:00A  Dentist, then lunch; bring the card\\s\n"
         " 8:00P  Long: éééééééééééééééééééééééééééééééééééééééééééééééééééééééééééé.\n"},
        // The empty note and the days between are left out; the week
        // crosses the century.
        {"--from 12/27/99", "FRIDAY DECEMBER 31, 1999\n12:00P  Year end\n\n"
                            "SATURDAY JANUARY 1, 2000\n 9:00A  New century\n"},
        {"--from 2/29/96 --days 60", "THURSDAY FEBRUARY 29, 1996\n 2:00P  Leap day\n"},
        {"--from 1/6/96", "No notes from 1996-01-06 to 1996-01-12.\n"},
        {"--from 1/6/96 --days 1", "No notes on 1996-01-06.\n"},
        // The window ends the days asked for.
        {"--from 12/30/94 --days 10", "FRIDAY DECEMBER 31, 2094\n 8:00P  Last day of the window\n"},
        {"--from 1/1/95 --days 36525", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Run run = Admin(std::string("agenda anna ") + c.args, password);
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.err, "");
        if (!c.out.empty()) {
            EXPECT_EQ(run.out, c.out);
        } else {
            EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 8 + 6 + 5);
        }
    }

    // The events beside the notes stand among them in the order of their
    // times, those of the whole day first.
    PageStore pages;
    pages.id = FIXTURE_ID;
    pages.key = PageKey::OfPassword(OldPassword.c_str());
    struct tm fifth = {};
    fifth.tm_mday = 5;
    fifth.tm_year = 96;
    ASSERT_EQ(WritePageEvents(&pages, &fifth,
                              {{570, 585, PAGE_EVENT_SERVER, "standup", "", "Stand-up"},
                               {390, 420, 0, "run", "", "Run"},
                               {0, 1440, PAGE_EVENT_ALL_DAY, "bday", "", "Ana's birthday"}}),
              FILEIO_OK);
    Run events = Admin("agenda anna --from 1/5/96 --days 1", password);
    EXPECT_EQ(events.code, 0);
    EXPECT_EQ(events.out,
              "FRIDAY JANUARY 5, 1996\n"
              "all day  Ana's birthday\n"
              "6:30\u20137:00  Run\n"
              " 8:00A  Früh: Kaffee ☕ mit Ärger 🙂\n"
              "9:30\u20139:45  Stand-up\n"
              "10:00A  Dentist, then lunch; bring the card\\s\n"
              " 8:00P  Long: éééééééééééééééééééééééééééééééééééééééééééééééééééééééééééé.\n");

    // A damaged record is reported and none of its events shown.
    PutText("anna/a000596.evt", "VXEV\x01");
    Run damaged = Admin("agenda anna --from 1/5/96 --days 1", password);
    EXPECT_EQ(damaged.code, 1);
    EXPECT_EQ(damaged.err, "vorlix-admin: cannot read anna/a000596.evt: entry 0: cut short; its "
                           "events are not shown\n");
    EXPECT_EQ(damaged.out.find("Stand-up"), std::string::npos) << damaged.out;

    // Without --from the days begin today.
    time_t now = time(nullptr);
    struct tm today;
    localtime_r(&now, &today);
    char typed[16];
    strftime(typed, sizeof typed, "%m/%d/%y", &today);
    ASSERT_EQ(SaveNote(FIXTURE_ID, FIXTURE_PASSWORD, typed, 16, "Today's note"), 0);
    Run run = Admin("agenda anna", password);
    EXPECT_EQ(run.code, 0);
    char* heading = ConvertDate(ltime->tm_mon, ltime->tm_mday, ltime->tm_year);
    EXPECT_EQ(run.out, std::string(heading) + "\n 4:00P  Today's note\n");
    free(heading);
    EXPECT_EQ(Admin("agenda anna", "wrong\n").err, "vorlix-admin: Password not valid!\n");
}

TEST_F(AdminUserTest, SearchFindsNotesLetterCaseAsideInEveryScript)
{
    ASSERT_EQ(MakePlannerFolder(0), 0);
    const char* notes[][3] = {
        {"01/05/96", "9", "Straße fegen"},    {"01/05/96", "11", "ÅNGSTRÖM"},
        {"01/05/96", "13", "Ὀδυσσεύς reads"}, {"03/01/96", "10", "Встреча с Иваном"},
        {"03/01/96", "12", "İstanbul trip"},  {"12/31/99", "8", "Ärger 🙂 mit DENTIST"},
        {"01/01/00", "20", "dentist again"},  {"01/02/00", "9", "\u212Aelvin scale"},
        {"01/03/00", "9", "caf\xe9 NOIR"},
    };
    for (const auto& note : notes) {
        ASSERT_EQ(SaveNote(FIXTURE_ID, FIXTURE_PASSWORD, note[0], atoi(note[1]), note[2]), 0);
    }
    const std::string password = OldPassword + "\n";
    struct Case {
        const char* args;
        int code;
        const char* out;
    };
    const Case cases[] = {
        {"dentist", 0,
         "1999-12-31 08:00  Ärger 🙂 mit DENTIST\n2000-01-01 20:00  dentist again\n"},
        {"'ärger 🙂'", 0, "1999-12-31 08:00  Ärger 🙂 mit DENTIST\n"},
        {"STRASSE", 0, "1996-01-05 09:00  Straße fegen\n"},
        {"ångström", 0, "1996-01-05 11:00  ÅNGSTRÖM\n"},
        {"ΔΥΣΣΕΎΣ", 0, "1996-01-05 13:00  Ὀδυσσεύς reads\n"},
        {"ВСТРЕЧА", 0, "1996-03-01 10:00  Встреча с Иваном\n"},
        {"иван", 0, "1996-03-01 10:00  Встреча с Иваном\n"},
        {"dentist --from 1/1/00", 0, "2000-01-01 20:00  dentist again\n"},
        {"dentist --to 12/31/99", 0, "1999-12-31 08:00  Ärger 🙂 mit DENTIST\n"},
        {"dentist --from 1/2/00", 1, ""},
        {"dentist --from 2000-01-01", 0, "2000-01-01 20:00  dentist again\n"},
        {"dentist --to 12/31/1999", 0, "1999-12-31 08:00  Ärger 🙂 mit DENTIST\n"},
        // The Kelvin sign folds to an ASCII letter; a note with a stray
        // byte is still searched.
        {"KELVIN", 0, "2000-01-02 09:00  \u212Aelvin scale\n"},
        {"noir", 0, "2000-01-03 09:00  caf\\xE9 NOIR\n"},
        // A letter is one whole character: no byte of "Ä" finds "ä".
        {"$'\\xc3'", 2, ""},
        {"nowhere", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Run run = Shell(
            std::string("bash -c \"'") + VORLIX_ADMIN + "' search anna " + c.args + "\"", password);
        EXPECT_EQ(run.code, c.code) << run.err;
        EXPECT_EQ(run.out, c.out);
        if (c.code == 1) {
            EXPECT_EQ(run.err, "");
        }
    }
    // A search that could not look is a failure, as grep's: 2, not "none".
    Run refused = Admin("search anna dentist", "wrong\n");
    EXPECT_EQ(refused.code, 2);
    EXPECT_EQ(refused.err, "vorlix-admin: Password not valid!\n");
    EXPECT_EQ(Admin("search nobody dentist", password).code, 2);
}

/* A calendar of one note at 10:00 on each of count days from the first. */
std::string DailyNotes(int firstDay, int count)
{
    std::string ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n";
    for (int i = 0; i < count; i++) {
        time_t when = (static_cast<time_t>(firstDay) + i) * 86400;
        struct tm day;
        gmtime_r(&when, &day);
        char event[256];
        snprintf(event, sizeof event,
                 "BEGIN:VEVENT\r\nUID:%d@test\r\nDTSTAMP:20240101T000000Z\r\n"
                 "DTSTART:%04d%02d%02dT100000\r\nDTEND:%04d%02d%02dT110000\r\n"
                 "SUMMARY:Note %d\r\nEND:VEVENT\r\n",
                 firstDay + i, day.tm_year + 1900, day.tm_mon + 1, day.tm_mday, day.tm_year + 1900,
                 day.tm_mon + 1, day.tm_mday, i);
        ics += event;
    }
    return ics + "END:VCALENDAR\r\n";
}

/* Every command that reads pages reads each through the descriptor of the
   user's folder that it keeps for the run: an open, a read, the status
   that tells the file holds no more than a page, and a close a page,
   whatever the number of pages. The calls of a run of 2N pages less those
   of N pages are what the N more pages cost. */
TEST_F(AdminUserTest, EveryReaderSpendsFourSystemCallsAPage)
{
    ASSERT_EQ(MakePlannerFolder(0), 0);
    const int pages = 150;
    const int firstDay = 21915; // 1 January 2030
    const std::string password = OldPassword + "\n";
    const std::string admin = std::string("'") + VORLIX_ADMIN + "' ";
    struct Reader {
        const char* args;
        long perPage; /* more calls of the file's status, for the time stamp */
    };
    const Reader readers[] = {
        {"search anna note", 0},
        {"search anna nowhere", 0},
        {"export anna --format text", 0},
        {"export anna", 1},
        {"agenda anna --from 1/1/30 --days ", 0}, // the days of the pages there
    };
    // The calls of each system call in a run of a command line, as
    // strace counts them. LeakSanitizer cannot run under ptrace; in a
    // sanitized build the traced tool does without it.
    auto systemCalls = [this](const std::string& line, const std::string& input) {
        Run run = Shell("ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" " +
                            std::string(VORLIX_STRACE) + " -f -c -o ../strace.out " + line,
                        input);
        EXPECT_LE(run.code, 1) << run.err; // 1: a search that finds nothing
        std::map<std::string, long> calls;
        FILE* table = fopen("../strace.out", "r");
        char row[256];
        while (table != nullptr && fgets(row, sizeof row, table) != nullptr) {
            // "% time seconds usecs/call calls [errors] syscall"
            std::vector<std::string> words;
            for (char* word = strtok(row, " \n"); word != nullptr; word = strtok(nullptr, " \n")) {
                words.push_back(word);
            }
            if (words.size() >= 5 && isdigit(static_cast<unsigned char>(words[3][0])) &&
                words.back() != "total") {
                calls[words.back()] = atol(words[3].c_str());
            }
        }
        if (table != nullptr) {
            fclose(table);
        }
        return calls;
    };
    std::map<std::string, std::map<std::string, long>> before;
    for (int round = 0; round < 2; round++) {
        PutText("../days.ics", DailyNotes(firstDay + round * pages, pages));
        ASSERT_EQ(Admin("import anna ../days.ics", password).code, 0);
        for (const Reader& reader : readers) {
            SCOPED_TRACE(reader.args);
            std::string line = admin + reader.args;
            if (line.back() == ' ') {
                line += std::to_string((round + 1) * pages);
            }
            std::map<std::string, long> calls = systemCalls(line, password);
            if (round == 0) {
                before[reader.args] = calls;
                continue;
            }
            std::map<std::string, long> more;
            long total = 0;
            for (const auto& [name, count] : calls) {
                more[name] = count - before[reader.args][name];
                total += more[name];
            }
            EXPECT_EQ(more["openat"], pages);
            EXPECT_EQ(more["read"], pages);
            EXPECT_EQ(more["close"], pages);
            EXPECT_EQ(more["newfstatat"] + more["fstat"] + more["statx"],
                      (1 + reader.perPage) * pages);
            // Room for the output, the listing and memory growing.
            EXPECT_LE(total, (4 + reader.perPage) * pages + 10);
        }
    }
}

/* A search of many pages reads them in parts on several threads; what it
   writes is still every line in date order, and each page that cannot be
   read is reported where it comes among them. */
TEST_F(AdminUserTest, SearchOfManyPagesWritesInDateOrder)
{
    ASSERT_EQ(MakePlannerFolder(0), 0);
    const int days = 3000;
    const int firstDay = 21915; // 1 January 2030
    const std::string password = OldPassword + "\n";
    PutText("../days.ics", DailyNotes(firstDay, days));
    ASSERT_EQ(Admin("import anna ../days.ics", password).code, 0);
    auto dayOf = [firstDay](int i) {
        time_t when = (static_cast<time_t>(firstDay) + i) * 86400;
        struct tm day;
        gmtime_r(&when, &day);
        return day;
    };
    const std::set<int> unreadable = {0, 127, 128, 129, 500, 2100, days - 2, days - 1};
    std::string all, merged, ranged;
    for (int i = 0; i < days; i++) {
        const struct tm day = dayOf(i);
        char line[96];
        snprintf(line, sizeof line, "%04d-%02d-%02d 10:00  Note %d\n", day.tm_year + 1900,
                 day.tm_mon + 1, day.tm_mday, i);
        all += line;
        if (unreadable.count(i) != 0) {
            snprintf(line, sizeof line,
                     "vorlix-admin: cannot read anna/a%02d%02d%02d.dat: it is not searched\n",
                     day.tm_mon, day.tm_mday, day.tm_year % 100);
        }
        merged += line;
        if (i >= 100 && i <= 2200) {
            ranged += line;
        }
    }
    Run run = Admin("search anna NOTE", password);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(run.out == all) << run.out.size() << " bytes, not " << all.size();
    for (int i : unreadable) {
        const struct tm day = dayOf(i);
        char name[32];
        snprintf(name, sizeof name, "anna/a%02d%02d%02d.dat", day.tm_mon, day.tm_mday,
                 day.tm_year % 100);
        std::filesystem::remove(name);
        ASSERT_EQ(mkdir(name, 0700), 0) << name;
    }
    // Standard output and error in one file, as a terminal shows them.
    run = Shell(std::string("bash -c \"'") + VORLIX_ADMIN + "' search anna note 2>&1\"", password);
    EXPECT_EQ(run.code, 2);
    EXPECT_TRUE(run.out == merged) << run.out.size() << " bytes, not " << merged.size();
    const struct tm from = dayOf(100), to = dayOf(2200);
    char range[64];
    snprintf(range, sizeof range, " --from %02d/%02d/%02d --to %02d/%02d/%02d 2>&1",
             from.tm_mon + 1, from.tm_mday, from.tm_year % 100, to.tm_mon + 1, to.tm_mday,
             to.tm_year % 100);
    run = Shell(std::string("bash -c \"'") + VORLIX_ADMIN + "' search anna note" + range + "\"",
                password);
    EXPECT_EQ(run.code, 2);
    EXPECT_TRUE(run.out == ranged) << run.out.size() << " bytes, not " << ranged.size();
}

/* Notes that would act on a terminal (a title change, a clear screen, a
   C1 control, a bidirectional override, bytes that are no UTF-8) come out
   of agenda and search escaped as export --format text shows them. */
/* A search finds the events beside the rows as it finds notes, among the
   notes of their date in the order of their times, also on a date with
   no page; a record that cannot be read is reported where it comes. */
TEST_F(AdminUserTest, SearchFindsTheEventsBesideTheRows)
{
    ASSERT_EQ(MakePlannerFolder(0), 0);
    ASSERT_EQ(SaveNote(FIXTURE_ID, FIXTURE_PASSWORD, "03/01/96", 10, "Team review"), 0);
    ASSERT_EQ(SaveNote(FIXTURE_ID, FIXTURE_PASSWORD, "03/01/96", 8, "Team breakfast"), 0);
    PageStore pages;
    pages.id = FIXTURE_ID;
    pages.key = PageKey::OfPassword(FIXTURE_PASSWORD);
    struct tm first = {}, second = {}, third = {};
    first.tm_mon = second.tm_mon = third.tm_mon = 2;
    first.tm_year = second.tm_year = third.tm_year = 96;
    first.tm_mday = 1;
    second.tm_mday = 2;
    third.tm_mday = 3;
    ASSERT_EQ(WritePageEvents(&pages, &first,
                              {{570, 585, 0, "standup", "", "TEAM stand-up"},
                               {0, 1440, PAGE_EVENT_ALL_DAY, "offsite", "", "Team offsite"},
                               {600, 630, 0, "other", "", "Dentist"}}),
              FILEIO_OK);
    ASSERT_EQ(WritePageEvents(&pages, &second, {{1380, 1440, 0, "late", "", "team night"}}),
              FILEIO_OK);
    const std::string password = OldPassword + "\n";
    Run run = Admin("search anna team", password);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "1996-03-01 all day  Team offsite\n"
                       "1996-03-01 08:00  Team breakfast\n"
                       "1996-03-01 09:30-09:45  TEAM stand-up\n"
                       "1996-03-01 10:00  Team review\n"
                       "1996-03-02 23:00-24:00  team night\n");
    EXPECT_EQ(Admin("search anna dentist", password).out, "1996-03-01 10:00-10:30  Dentist\n");
    PutText("anna/a020396.evt", "VXEV\x02");
    // A record that cannot be read fails the search, as an unreadable page
    // does, whatever was found.
    Run damaged = Admin("search anna team", password);
    EXPECT_EQ(damaged.code, 2);
    EXPECT_EQ(damaged.out, run.out);
    EXPECT_EQ(damaged.err, "vorlix-admin: cannot read anna/a020396.evt: it is not searched\n");
}

TEST_F(AdminUserTest, AgendaAndSearchShowNotesAsTheTextExportDoes)
{
    ASSERT_EQ(MakePlannerFolder(0), 0);
    const char* notes[] = {
        "mark \x1B]0;owned\x07 title",
        "mark \x1B[2J clear",
        "mark \xC2\x9B"
        "2J csi",
        "mark abc\xE2\x80\xAE"
        "fed",
        "mark \xFF\xFE bytes",
    };
    int hour = 8;
    for (const char* note : notes) {
        ASSERT_EQ(SaveNote(FIXTURE_ID, FIXTURE_PASSWORD, "03/01/96", hour++, note), 0);
    }
    const std::string password = OldPassword + "\n";
    const std::string shown = Admin("export anna --format text", password).out;
    EXPECT_EQ(shown, "1996-03-01 08:00  mark \\u{001B}]0;owned\\u{0007} title\n"
                     "1996-03-01 09:00  mark \\u{001B}[2J clear\n"
                     "1996-03-01 10:00  mark \\u{009B}2J csi\n"
                     "1996-03-01 11:00  mark abc\\u{202E}fed\n"
                     "1996-03-01 12:00  mark \\xFF\\xFE bytes\n");
    Run search = Admin("search anna mark", password);
    EXPECT_EQ(search.code, 0) << search.err;
    EXPECT_EQ(search.out, shown);
    Run agenda = Admin("agenda anna --from 3/1/96 --days 1", password);
    EXPECT_EQ(agenda.code, 0) << agenda.err;
    std::string expected = "FRIDAY MARCH 1, 1996\n";
    const char* labels[] = {" 8:00A", " 9:00A", "10:00A", "11:00A", "12:00P"};
    size_t at = 0;
    for (const char* label : labels) {
        const size_t end = shown.find('\n', at);
        expected += std::string(label) + shown.substr(at + 16, end + 1 - at - 16);
        at = end + 1;
    }
    EXPECT_EQ(agenda.out, expected);
}

} // namespace
