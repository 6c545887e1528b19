// SPDX-License-Identifier: GPL-3.0-or-later
// vorlix-admin, run as a program on planner folders made by the planner's
// own code, and its iCalendar text on its own.
#include <sys/stat.h>
#include <sys/wait.h>

#include "admin_fixture.h"
#include "storage/folderlock.h"
#include "storage/userfile.h"
#include "storage/userlist.h"
#include "storage_scratch.h"
#include "tools/admin/ics.h"

namespace {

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
        PutText("../admin.in", input);
        std::string command = std::string("'") + VORLIX_ADMIN + "' " + args +
                              " <../admin.in >../admin.out 2>../admin.err";
        int status = system(command.c_str());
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
                files[std::filesystem::relative(entry.path(), dir).string()] = FileBytes(entry.path());
            }
        }
        return files;
    }
};

const char AnnaPassword[] = FIXTURE_PASSWORD "\n";

const std::string LongNote = "Long: " + [] {
    std::string e;
    for (int i = 0; i < 60; i++) {
        e += "é";
    }
    return e;
}() + ".";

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
    const std::string usage =
        "usage: vorlix-admin [--help] COMMAND\n"
        "       vorlix-admin init | users | check\n"
        "       vorlix-admin export ID [--from MM/DD/YY] [--to MM/DD/YY] [--format ics|text]\n"
        "       vorlix-admin import ID FILE.ics [--dry-run]\n"
        "       vorlix-admin sync ID URL [--from MM/DD/YY] [--to MM/DD/YY] [--alarm MINUTES]\n"
        "                    [--netrc FILE] [--cacert FILE] [--dry-run]\n";
    struct Case {
        const char* args;
        int code;
        const char* err; /* the usage follows */
    };
    const Case cases[] = {
        {"", 2, "vorlix-admin: no command given\n"},
        {"frobnicate", 2, "vorlix-admin: unknown command 'frobnicate'\n"},
        {"init extra", 2, "vorlix-admin: init takes no arguments: 'extra'\n"},
        {"users extra", 2, "vorlix-admin: users takes no arguments: 'extra'\n"},
        {"check extra", 2, "vorlix-admin: check takes no arguments: 'extra'\n"},
        {"export", 2, "vorlix-admin: export needs a user ID\n"},
        {"export anna --from", 2, "vorlix-admin: --from needs a date MM/DD/YY\n"},
        {"export anna --to 2/30/96", 2, "vorlix-admin: --to: no date MM/DD/YY of 1995-2094: '2/30/96'\n"},
        {"export anna --format csv", 2, "vorlix-admin: --format: ics or text, not 'csv'\n"},
        {"export anna --all", 2, "vorlix-admin: export: unknown option '--all'\n"},
        {"export anna bert", 2, "vorlix-admin: export: unexpected argument 'bert'\n"},
        {"import anna", 2, "vorlix-admin: import needs a user ID and a file\n"},
        {"import anna a.ics b.ics", 2, "vorlix-admin: import: unexpected argument 'b.ics'\n"},
        {"sync anna", 2, "vorlix-admin: sync needs a user ID and the URL of a calendar\n"},
        {"sync anna http://127.0.0.1/ --insecure", 2, "vorlix-admin: sync: unknown option '--insecure'\n"},
        {"sync anna http://127.0.0.1/ --alarm -5", 2,
         "vorlix-admin: --alarm needs the minutes before each note, 0 to 10080\n"},
        {"sync anna http://127.0.0.1/ --from 02/01/27 --to 01/01/27", 2,
         "vorlix-admin: sync: --from lies after --to\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Run run = Admin(c.args);
        EXPECT_EQ(run.code, c.code);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err + usage);
    }
    Run help = Admin("--help");
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out.rfind(usage, 0), 0u);
    EXPECT_NE(help.out.find("import"), std::string::npos);
    EXPECT_EQ(help.err, "");
    EXPECT_TRUE(FolderNames(".").empty());
}

TEST_F(AdminTest, UsersListsIdsInOrderAndNoPassword)
{
    ASSERT_EQ(MakePlannerFolder(0), 0);
    Run run = Admin("users");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, "anna\nbert\n");
    EXPECT_EQ(run.err, "");

    ASSERT_EQ(remove(MAINFILE_NAME), 0);
    Run missing = Admin("users");
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "vorlix-admin: cannot read vorlix.str: No such file or directory\n");
}

TEST_F(AdminTest, ExportTextInDateAndHourOrder)
{
    ASSERT_EQ(MakePlannerFolder(1), 0);
    Run run = Admin("export anna --format text", AnnaPassword);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              "1995-01-01 08:00  First day of the window\n"
              "1996-01-05 08:00  Früh: Kaffee ☕ mit Ärger 🙂\n"
              "1996-01-05 10:00  Dentist, then lunch; bring the card\\s\n"
              "1996-01-05 20:00  " + LongNote + "\n"
              "1996-02-29 14:00  Leap day\n"
              "1999-12-31 12:00  Year end\n"
              "2000-01-01 09:00  New century\n"
              "2094-12-31 20:00  Last day of the window\n");

    // The range counts whole days at both ends and crosses the century.
    Run range = Admin("export anna --format text --from 12/31/99 --to 1/1/00", AnnaPassword);
    EXPECT_EQ(range.code, 0);
    EXPECT_EQ(range.out, "1999-12-31 12:00  Year end\n2000-01-01 09:00  New century\n");
}

TEST_F(AdminTest, ExportIcsGolden)
{
    ASSERT_EQ(MakePlannerFolder(1), 0);
    Run run = Admin("export anna --from 12/31/99 --to 01/01/00", AnnaPassword);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              "BEGIN:VCALENDAR\r\n"
              "VERSION:2.0\r\n"
              "PRODID:-//Vorlix to Do//vorlix-admin//EN\r\n"
              "CALSCALE:GREGORIAN\r\n"
              "X-WR-CALNAME:anna\r\n"
              "BEGIN:VEVENT\r\n"
              "UID:19991231T120000-616e6e61@vorlix-admin.invalid\r\n"
              "DTSTAMP:20240102T030405Z\r\n"
              "DTSTART:19991231T120000\r\n"
              "DTEND:19991231T130000\r\n"
              "SUMMARY:Year end\r\n"
              "END:VEVENT\r\n"
              "BEGIN:VEVENT\r\n"
              "UID:20000101T090000-616e6e61@vorlix-admin.invalid\r\n"
              "DTSTAMP:20240102T030405Z\r\n"
              "DTSTART:20000101T090000\r\n"
              "DTEND:20000101T100000\r\n"
              "SUMMARY:New century\r\n"
              "END:VEVENT\r\n"
              "END:VCALENDAR\r\n");
}

TEST_F(AdminTest, WrongPasswordOrUnknownUserIsRefused)
{
    ASSERT_EQ(MakePlannerFolder(1), 0);
    struct Case {
        const char* args;
        const char* input;
        const char* err;
    };
    const Case cases[] = {
        {"export anna", "S3cret\n", "vorlix-admin: Password not valid!\n"},
        {"export anna", "pw\n", "vorlix-admin: Password not valid!\n"},
        {"export anna", "", "vorlix-admin: no password given\n"},
        {"export carl", "s3cret\n", "vorlix-admin: no user carl in vorlix.str\n"},
        {"export ../anna", "s3cret\n", "vorlix-admin: User ID not valid!\n"},
        {"import anna ../in.ics", "pw\n", "vorlix-admin: Password not valid!\n"},
        {"sync anna http://127.0.0.1:9/", "pw\n", "vorlix-admin: Password not valid!\n"},
    };
    PutText("../in.ics", "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
    const auto before = Tree(".");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.args) + " / " + c.input);
        Run run = Admin(c.args, c.input);
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
    }
    EXPECT_EQ(Tree("."), before);
}

TEST_F(AdminTest, ImportOfAnExportRecreatesTheUserFilesByteForByte)
{
    ASSERT_EQ(MakePlannerFolder(1), 0);
    Run exported = Admin("export anna", AnnaPassword);
    ASSERT_EQ(exported.code, 0) << exported.err;
    PutText("../anna.ics", exported.out);

    // A fresh folder where anna is registered with the same password.
    ASSERT_EQ(mkdir("../fresh", 0777), 0);
    ASSERT_EQ(chdir("../fresh"), 0);
    ASSERT_EQ(MakePlannerFolder(0), 0);
    const auto empty = Tree(".");

    Run dry = Admin("import anna --dry-run ../anna.ics", AnnaPassword);
    EXPECT_EQ(dry.code, 0) << dry.err;
    EXPECT_EQ(dry.out.rfind("add 1995-01-01 08:00  First day of the window\n"
                            "add 1996-01-05 08:00  Früh: Kaffee ☕ mit Ärger 🙂\n", 0), 0u) << dry.out;
    EXPECT_EQ(std::count(dry.out.begin(), dry.out.end(), '\n'), 8);
    EXPECT_EQ(Tree("."), empty);

    Run imported = Admin("import anna ../anna.ics", AnnaPassword);
    EXPECT_EQ(imported.code, 0) << imported.err;
    EXPECT_EQ(imported.out, "");
    auto original = Tree("../planner");
    auto recreated = Tree(".");
    // The one page whose only note is empty holds nothing to export.
    original.erase("bert/b000596.dat");
    original.erase(MAINFILE_NAME);
    recreated.erase(MAINFILE_NAME);
    EXPECT_EQ(recreated.size(), original.size());
    for (const auto& [path, bytes] : original) {
        SCOPED_TRACE(path);
        if (path == "anna/a000596.dat") {
            continue; // it holds the empty note, compared below
        }
        EXPECT_EQ(recreated[path], bytes);
    }
    // The page with the empty note: all other slots exactly as saved.
    const Bytes& was = original["anna/a000596.dat"];
    const Bytes& now = recreated["anna/a000596.dat"];
    ASSERT_EQ(now.size(), static_cast<size_t>(USERFILE_SIZE));
    const int emptySlot = 20 - 15;
    for (int k = 0; k < 13; k++) {
        if (k != emptySlot) {
            EXPECT_TRUE(std::equal(was.begin() + k * 140, was.begin() + (k + 1) * 140, now.begin() + k * 140))
                << "record " << k;
        }
    }

    // A second import finds every note in place and changes nothing.
    const auto after = Tree(".");
    Run again = Admin("import anna ../anna.ics", AnnaPassword);
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(Tree("."), after);
}

TEST_F(AdminTest, ImportReportsAndSkipsWhatDoesNotFit)
{
    ASSERT_EQ(MakePlannerFolder(1), 0);
    const std::string tooLong(128, 'x');
    struct Case {
        const char* start;
        std::string summary;
        const char* why;
    };
    const Case cases[] = {
        {"DTSTART:19960106T070000", "early", "(1996-01-06 07:00) skipped: it does not start on the hour from 8:00 to 20:00"},
        {"DTSTART:19960106T210000", "late", "(1996-01-06 21:00) skipped: it does not start on the hour from 8:00 to 20:00"},
        {"DTSTART:19960106T103000", "half past", "(1996-01-06 10:30) skipped: it does not start on the hour from 8:00 to 20:00"},
        {"DTSTART;VALUE=DATE:19960106", "all day", "event 1 skipped: it lasts the whole day"},
        {"DTSTART:19960106", "no time", "event 1 skipped: its start is no date and time"},
        {"LOCATION:nowhere", "no start", "event 1 skipped: it has no start"},
        {"DTSTART:19941231T100000", "too early", "(1994-12-31 10:00) skipped: its date lies outside 1995-2094"},
        {"DTSTART:20950101T100000", "too late", "(2095-01-01 10:00) skipped: its date lies outside 1995-2094"},
        {"DTSTART:19960106T100000", tooLong, "(1996-01-06 10:00) skipped: its text is longer than a slot holds (127 bytes)"},
        {"DTSTART:19960106T100000", "two\\nlines", "(1996-01-06 10:00) skipped: its text holds a line end or another control character"},
        {"DTSTART:19960106T100000", "", "(1996-01-06 10:00) skipped: it has no text"},
        {"DTSTART:19960105T100000", "Another note", "(1996-01-05 10:00) skipped: the slot holds another note"},
        {"DTSTART:19960105T150000", "Into the empty note", "(1996-01-05 15:00) skipped: the slot holds another note"},
    };
    const auto before = Tree(".");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start + (" " + c.summary));
        PutText("../in.ics", std::string("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\n") + c.start +
                                 "\r\nSUMMARY:" + c.summary + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
        Run run = Admin("import anna ../in.ics", AnnaPassword);
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("vorlix-admin: ../in.ics: event 1 ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
        EXPECT_EQ(Tree("."), before);
    }
}

/* Each kind of fault, made by changing one thing in a clean folder. */
TEST_F(AdminTest, CheckFindsEachKindOfFault)
{
    ASSERT_EQ(MakePlannerFolder(1), 0);
    Run clean = Admin("check");
    EXPECT_EQ(clean.code, 0);
    EXPECT_EQ(clean.out, "");
    EXPECT_EQ(clean.err, "");

    const Bytes list = FileBytes(MAINFILE_NAME);
    const Bytes page = FileBytes("anna/a000596.dat");
    /* The list changed by change and saved by the planner. */
    auto listWith = [&](void (*change)(IdEntry*)) {
        ReadMainFile();
        change(IdList);
        SaveMainFile();
    };
    struct Case {
        const char* name;
        std::function<void()> breakIt;
        std::string report;
    };
    const Case cases[] = {
        {"short startup file", [&] { PutFileBytes(MAINFILE_NAME, Bytes(list.begin(), list.end() - 10)); },
         "vorlix.str: 150 bytes, not 160\n"},
        {"entry behind a gap", [&] { listWith([](IdEntry* l) { l[3] = l[1]; memset(&l[1], 0, sizeof l[1]); }); },
         "vorlix.str: entry 4 (bert) lies behind the empty entry 2\n"},
        {"duplicate ID", [&] { listWith([](IdEntry* l) { l[2] = l[0]; }); },
         "vorlix.str: entry 3 (anna) repeats entry 1\n"},
        {"user file too short", [&] { PutFileBytes("anna/a000596.dat", Bytes(page.begin(), page.end() - 1)); },
         "anna/a000596.dat: 1819 bytes, not 1820\n"},
        {"user file too long", [&] { Bytes b = page; b.push_back(0); PutFileBytes("anna/a000596.dat", b); },
         "anna/a000596.dat: 1821 bytes, not 1820\n"},
        {"record out of order", [&] { Bytes b = page; b[140 * 2] = 3; PutFileBytes("anna/a000596.dat", b); },
         "anna/a000596.dat: record 2: index 3 out of order\n"},
        {"record out of range", [&] { Bytes b = page; b[140 * 5] = 13; PutFileBytes("anna/a000596.dat", b); },
         "anna/a000596.dat: record 5: index 13 out of range 0-12\n"},
        {"negative record index", [&] { Bytes b = page; memset(&b[0], 0xFF, 4); PutFileBytes("anna/a000596.dat", b); },
         "anna/a000596.dat: record 0: index -1 out of range 0-12\n"},
        {"month 12", [&] { PutFileBytes("anna/a120596.dat", page); },
         "anna/a120596.dat: no user file of a date 1995-2094 for anna\n"},
        {"30 February", [&] { PutFileBytes("anna/a013096.dat", page); },
         "anna/a013096.dat: no user file of a date 1995-2094 for anna\n"},
        {"29 February of no leap year", [&] { PutFileBytes("anna/a012997.dat", page); },
         "anna/a012997.dat: no user file of a date 1995-2094 for anna\n"},
        {"first character of another ID", [&] { PutFileBytes("anna/b000596.dat", page); },
         "anna/b000596.dat: no user file of a date 1995-2094 for anna\n"},
        {"other suffix", [&] { PutFileBytes("anna/a000596.txt", page); },
         "anna/a000596.txt: no user file of a date 1995-2094 for anna\n"},
        {"folder in a user folder", [&] { mkdir("anna/a000696.dat", 0777); },
         "anna/a000696.dat: no user file of a date 1995-2094 for anna\n"},
        {"folder of no user", [&] { mkdir("carl", 0777); }, "carl/: folder of no registered user\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.breakIt();
        const auto broken = Tree(".");
        Run run = Admin("check");
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.out, c.report);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(Tree("."), broken);
        // Back to the clean folder for the next case.
        std::filesystem::remove_all("anna/a000696.dat");
        std::filesystem::remove_all("carl");
        for (const char* stray : {"anna/a120596.dat", "anna/a013096.dat", "anna/a012997.dat",
                                  "anna/b000596.dat", "anna/a000596.txt"}) {
            remove(stray);
        }
        PutFileBytes(MAINFILE_NAME, list);
        PutFileBytes("anna/a000596.dat", page);
    }
}

} // namespace

TEST_F(AdminTest, ImportRefusesWhileAPlannerRunsInTheFolder)
{
    ASSERT_EQ(MakePlannerFolder(1), 0);
    PutText("../in.ics", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:19960106T100000\r\n"
                         "SUMMARY:Meeting\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    const auto before = Tree(".");
    // This process stands for the running planner: it holds the folder.
    ASSERT_EQ(TryLockPlannerFolder(), 1);
    Run run = Admin("import anna ../in.ics", AnnaPassword);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "vorlix-admin: Vorlix to Do is running in this folder: quit it before importing\n");
    EXPECT_EQ(Tree("."), before);
    // A dry run changes nothing, so it may look all the same.
    EXPECT_EQ(Admin("import anna ../in.ics --dry-run", AnnaPassword).code, 0);
}
