// SPDX-License-Identifier: GPL-3.0-or-later
// vorlix-admin, run as a program on planner folders made by the planner's
// own code, and its iCalendar text on its own.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <utime.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "admin_fixture.h"
#include "admin_run.h"
#include "storage/folderlock.h"
#include "storage/userfile.h"
#include "storage/userlist.h"
#include "storage/pages/pageevents.h"
#include "storage/pages/pagenames.h"
#include "tools/ical/ics.h"
#include "tools/notes/eventtext.h"
#include "tools/notes/notetext.h"

namespace {

const char AnnaPassword[] = FIXTURE_PASSWORD "\n";

/* The events of anna's records of events, one line each as the tool
   prints them, in order. */
std::string AnnaEvents()
{
    PageStore pages;
    pages.id = FIXTURE_ID;
    pages.key = PageKey::OfPassword(FIXTURE_PASSWORD);
    std::vector<std::string> lines;
    for (const auto& entry : std::filesystem::directory_iterator(FIXTURE_ID)) {
        const std::string name = entry.path().filename();
        if (!IsPageEventsFileName(FIXTURE_ID, name.c_str())) {
            continue;
        }
        struct tm date = {};
        date.tm_mon = std::stoi(name.substr(1, 2));
        date.tm_mday = std::stoi(name.substr(3, 2));
        date.tm_year = std::stoi(name.substr(5, 2));
        std::vector<PageEvent> events;
        EXPECT_EQ(ReadPageEvents(&pages, &date, &events), FILEIO_OK) << name;
        for (const PageEvent& event : events) {
            std::string line;
            AppendEventLine(&line, &date, event, SHOWN_TEXT_MAX);
            lines.push_back(line);
        }
    }
    std::sort(lines.begin(), lines.end());
    std::string all;
    for (const std::string& line : lines) {
        all += line;
    }
    return all;
}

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
    // The usage is the head of --help: the synopsis of every command as
    // --synopsis shows it, continued lines joined, none over 79 columns.
    Run help = Admin("--help");
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.err, "");
    const std::string usage = help.out.substr(0, help.out.find("\n\n") + 1);
    std::string joined;
    std::istringstream usageLines(usage);
    for (std::string line; std::getline(usageLines, line);) {
        EXPECT_LE(line.size(), 79u) << line;
        const size_t text = line.find_first_not_of(' ');
        if (line.compare(text, 13, "vorlix-admin ") == 0 || line.rfind("usage:", 0) == 0) {
            joined += "\n";
        }
        joined += " " + line.substr(text);
    }
    joined += "\n";
    EXPECT_EQ(
        usage.rfind(
            "usage: vorlix-admin [--help | --synopsis | --version] [--folder DIR] COMMAND\n", 0),
        0u);
    Run synopsis = Admin("--synopsis");
    EXPECT_EQ(synopsis.code, 0);
    std::istringstream synopsisLines(synopsis.out);
    int commands = 0;
    for (std::string line; std::getline(synopsisLines, line); commands++) {
        EXPECT_NE(joined.find("\n vorlix-admin " + line + "\n"), std::string::npos) << line;
    }
    EXPECT_GT(commands, 0);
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
        {"export anna --format", 2, "vorlix-admin: --format needs ics or text\n"},
        {"export anna --format csv", 2, "vorlix-admin: --format: ics or text, not 'csv'\n"},
        {"export anna --all", 2, "vorlix-admin: export: unknown option '--all'\n"},
        {"export anna bert", 2, "vorlix-admin: export: unexpected argument 'bert'\n"},
        {"import anna", 2, "vorlix-admin: import needs a user ID and a file\n"},
        {"import anna a.ics b.ics", 2, "vorlix-admin: import: unexpected argument 'b.ics'\n"},
        {"import anna a.ics --all", 2, "vorlix-admin: import: unknown option '--all'\n"},
        {"export anna --alarm", 2,
         "vorlix-admin: --alarm needs the minutes before each note, 0 to 10080\n"},
        {"export anna --alarm -5", 2,
         "vorlix-admin: --alarm needs the minutes before each note, 0 to 10080\n"},
        {"export anna --alarm 10081", 2,
         "vorlix-admin: --alarm needs the minutes before each note, 0 to 10080\n"},
        {"export anna --alarm 1x", 2,
         "vorlix-admin: --alarm needs the minutes before each note, 0 to 10080\n"},
        {"import anna a.ics --tz", 2,
         "vorlix-admin: --tz needs a time zone such as Europe/Berlin\n"},
        {"import anna a.ics --tz Mars/Olympus", 2,
         "vorlix-admin: --tz: no time zone 'Mars/Olympus'\n"},
        {"sync", 2, "vorlix-admin: sync needs a user ID\n"},
        {"sync anna http://127.0.0.1/ --insecure", 2,
         "vorlix-admin: sync: unknown option '--insecure'\n"},
        {"sync anna http://127.0.0.1/ --cacert", 2, "vorlix-admin: --cacert needs a file\n"},
        {"sync anna http://127.0.0.1/ u", 2, "vorlix-admin: sync: unexpected argument 'u'\n"},
        {"sync anna http://127.0.0.1/ --alarm -5", 2,
         "vorlix-admin: --alarm needs the minutes before each note, 0 to 10080\n"},
        {"sync anna http://127.0.0.1/ --from 02/01/27 --to 01/01/27", 2,
         "vorlix-admin: sync: --from lies after --to\n"},
        {"sync anna --from +10 --to -10", 2, "vorlix-admin: sync: --from lies after --to\n"},
        {"sync anna --from -x", 2,
         "vorlix-admin: --from: days from today from -36525 to +36525, not '-x'\n"},
        {"sync anna --to +36526", 2,
         "vorlix-admin: --to: days from today from -36525 to +36525, not '+36526'\n"},
        {"sync anna --alarm 5 --no-alarm", 2,
         "vorlix-admin: sync: --alarm and --no-alarm exclude each other\n"},
        {"sync anna --no-cacert --cacert ca.pem", 2,
         "vorlix-admin: sync: --cacert and --no-cacert exclude each other\n"},
        {"sync anna http://127.0.0.1/ --status", 2,
         "vorlix-admin: sync: --status takes no URL and no other option\n"},
        {"sync anna --status --dry-run", 2,
         "vorlix-admin: sync: --status takes no URL and no other option\n"},
        {"remind", 2, "vorlix-admin: remind needs a user ID\n"},
        {"remind anna --before", 2, "vorlix-admin: --before needs a number of minutes\n"},
        {"remind anna --before 481", 2,
         "vorlix-admin: --before: minutes from 0 to 480, not '481'\n"},
        {"remind anna --before -5", 2, "vorlix-admin: --before: minutes from 0 to 480, not '-5'\n"},
        {"remind anna --before 5m", 2, "vorlix-admin: --before: minutes from 0 to 480, not '5m'\n"},
        {"remind anna --loud", 2, "vorlix-admin: remind: unknown option '--loud'\n"},
        {"remind anna bert", 2, "vorlix-admin: remind: unexpected argument 'bert'\n"},
        {"--folder", 2, "vorlix-admin: --folder needs a folder\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Run run = Admin(c.args);
        EXPECT_EQ(run.code, c.code);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err + usage);
    }
    EXPECT_TRUE(FolderNames(".").empty());
}

// A write to standard output that fails is reported and fails the
// command, whatever the command writes and however much.
TEST_F(AdminTest, FailedWriteToStandardOutputIsReported)
{
    ASSERT_EQ(MakePlannerFolder(1), 0);
    ASSERT_EQ(mkdir("stray", 0777), 0); // for check to report
    struct Case {
        const char* args;
        const char* input;
    };
    const Case cases[] = {
        {"--help", ""},
        {"users", ""},
        {"check", ""},
        {"export anna", AnnaPassword},
        {"export anna --format text", AnnaPassword},
        {"agenda anna", AnnaPassword},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Run run =
            Shell("{ '" + std::string(VORLIX_ADMIN) + "' " + c.args + " >/dev/full; }", c.input);
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.err,
                  "vorlix-admin: cannot write to standard output: No space left on device\n");
    }
}

TEST_F(AdminTest, UsersListsIdsInOrderAndNoPassword)
{
    ASSERT_EQ(MakePlannerFolder(0), 0);
    Run run = Admin("users");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, "anna\nbert\n");
    EXPECT_EQ(run.err, "");

    // Without a startup file here, the tool looks in the launcher's folder
    // and names it.
    ASSERT_EQ(remove(MAINFILE_NAME), 0);
    const std::string data = std::filesystem::current_path().parent_path() / "data";
    Run missing = Shell("XDG_DATA_HOME='" + data + "' '" + VORLIX_ADMIN + "' users");
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "vorlix-admin: cannot read " + data +
                               "/vorlix/vorlix.str: No such file or directory\n");
}

/* The date options of every command: the forms they take, and one line
   naming the option and those forms for a wrong value. */
TEST_F(AdminTest, DateOptionErrorsAreOneLine)
{
    const char* cases[][2] = {
        {"export anna --from", "--from needs a date"},
        {"export anna --to 2/30/96", "--to: '2/30/96' is no date"},
        {"export anna --to 2096-01-01", "--to: '2096-01-01' is no date"},
        {"import anna a.ics --from 13/1/26", "--from: '13/1/26' is no date"},
        {"import anna a.ics --from 2026-1-5", "--from: '2026-1-5' is no date"},
        {"sync anna http://127.0.0.1/ --from 02/29/27", "--from: '02/29/27' is no date"},
        {"sync anna http://127.0.0.1/ --from 2027-02-29", "--from: '2027-02-29' is no date"},
        {"sync anna http://127.0.0.1/ --to 02/30/27", "--to: '02/30/27' is no date"},
        {"sync anna http://127.0.0.1/ --to 02/30/27x", "--to: '02/30/27x' is no date"},
        {"sync anna http://127.0.0.1/ --to 02/28/2027x", "--to: '02/28/2027x' is no date"},
        {"agenda anna --from", "--from needs a date"},
        {"agenda anna --from 13/1/96", "--from: '13/1/96' is no date"},
        {"agenda anna --from 1996-02-30", "--from: '1996-02-30' is no date"},
        {"agenda anna --from 2095-01-01", "--from: '2095-01-01' is no date"},
        {"agenda anna --from 1/5/1994", "--from: '1/5/1994' is no date"},
        {"agenda anna --from 1/5/19966", "--from: '1/5/19966' is no date"},
        {"search anna a --to", "--to needs a date"},
        {"search anna a --from 2/29/97", "--from: '2/29/97' is no date"},
        {"search anna a --from 2/29/1997", "--from: '2/29/1997' is no date"},
        {"search anna a --to 96-01-05", "--to: '96-01-05' is no date"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        Run run = Admin(c[0]);
        EXPECT_EQ(run.code, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "vorlix-admin: " + std::string(c[1]) +
                               " YYYY-MM-DD, MM/DD/YYYY or MM/DD/YY of 1995-2094\n"
                               "Try 'vorlix-admin --help'\n");
    }
    EXPECT_TRUE(FolderNames(".").empty());
}

/* The tool says the version the package carries. */
TEST_F(AdminTest, VersionOfThePackage)
{
    Run run = Admin("--version");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, "vorlix-admin " VORLIX_VERSION "\n");
    EXPECT_EQ(run.err, "");
}

/* The planner folder found from anywhere: --folder, VORLIX_FOLDER, and
   the launcher's folder of XDG_DATA_HOME; init writes where it is told. */
TEST_F(AdminTest, FolderFoundFromAnotherDirectory)
{
    ASSERT_EQ(MakePlannerFolder(0), 0);
    const std::string folder = std::filesystem::current_path();
    const std::string scratch = std::filesystem::current_path().parent_path();
    ASSERT_EQ(mkdir("../data", 0700), 0);
    ASSERT_EQ(symlink(folder.c_str(), "../data/vorlix"), 0);
    ASSERT_EQ(mkdir("../elsewhere", 0700), 0);
    const std::string admin = "cd '" + scratch + "/elsewhere' && '" + VORLIX_ADMIN + "' ";
    for (const std::string& line :
         {"--folder '" + folder + "' users", std::string("--folder ../planner users"),
          "VORLIX_FOLDER='" + folder + "' '" + VORLIX_ADMIN + "' users",
          "XDG_DATA_HOME='" + scratch + "/data' '" + VORLIX_ADMIN + "' users"}) {
        SCOPED_TRACE(line);
        const bool bare = line.rfind("--", 0) == 0;
        Run run = Shell(bare ? admin + line : "cd '" + scratch + "/elsewhere' && " + line);
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, "anna\nbert\n");
    }
    Run init = Shell(admin + "--folder '" + scratch + "/new' init");
    EXPECT_EQ(init.code, 1);
    EXPECT_EQ(init.err, "vorlix-admin: cannot enter the planner folder " + scratch +
                            "/new: No such file or directory\n");
    ASSERT_EQ(mkdir("../new", 0700), 0);
    init = Shell(admin + "--folder ../new init");
    EXPECT_EQ(init.code, 0) << init.err;
    EXPECT_TRUE(std::filesystem::exists("../new/" MAINFILE_NAME));
    EXPECT_FALSE(std::filesystem::exists("../elsewhere/" MAINFILE_NAME));
}

TEST_F(AdminTest, ExportTextInDateAndHourOrder)
{
    ASSERT_EQ(MakePlannerFolder(1), 0);
    Run run = Admin("export anna --format text", AnnaPassword);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "1995-01-01 08:00  First day of the window\n"
                       "1996-01-05 08:00  Früh: Kaffee ☕ mit Ärger 🙂\n"
                       "1996-01-05 10:00  Dentist, then lunch; bring the card\\s\n"
                       "1996-01-05 20:00  " +
                           LongNote +
                           "\n"
                           "1996-02-29 14:00  Leap day\n"
                           "1999-12-31 12:00  Year end\n"
                           "2000-01-01 09:00  New century\n"
                           "2094-12-31 20:00  Last day of the window\n");

    // The range counts whole days at both ends and crosses the century.
    Run range = Admin("export anna --format text --from 12/31/99 --to 1/1/00", AnnaPassword);
    EXPECT_EQ(range.code, 0);
    EXPECT_EQ(range.out, "1999-12-31 12:00  Year end\n2000-01-01 09:00  New century\n");

    // A note that would act on the terminal is shown escaped.
    ASSERT_EQ(SaveNote(FIXTURE_ID, FIXTURE_PASSWORD, "06/01/26", 9,
                       "bell\x07 csi\xC2\x9B"
                       "2J rlo\xE2\x80\xAE \xFF."),
              0);
    Run escaped = Admin("export anna --format text --from 6/1/26 --to 6/1/26", AnnaPassword);
    EXPECT_EQ(escaped.out, "2026-06-01 09:00  bell\\u{0007} csi\\u{009B}2J rlo\\u{202E} \\xFF.\n");
}

TEST_F(AdminTest, ExportIcsGolden)
{
    ASSERT_EQ(MakePlannerFolder(1), 0);
    // Each event's DTSTAMP is when its own file was written: a day later
    // for the second one.
    ASSERT_EQ(SaveNote(FIXTURE_ID, FIXTURE_PASSWORD, "01/01/00", 9, "New century"), 0);
    struct utimbuf later = {FIXTURE_MTIME + 86400, FIXTURE_MTIME + 86400};
    ASSERT_EQ(utime(FileName, &later), 0);
    Run run = Admin("export anna --from 12/31/99 --to 01/01/00", AnnaPassword);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "BEGIN:VCALENDAR\r\n"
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
                       "DTSTAMP:20240103T030405Z\r\n"
                       "DTSTART:20000101T090000\r\n"
                       "DTEND:20000101T100000\r\n"
                       "SUMMARY:New century\r\n"
                       "END:VEVENT\r\n"
                       "END:VCALENDAR\r\n");

    // An alarm goes into each event and changes nothing else.
    Run alarm = Admin("export anna --from 12/31/99 --to 12/31/99 --alarm 10", AnnaPassword);
    EXPECT_EQ(alarm.code, 0);
    EXPECT_EQ(alarm.out.substr(alarm.out.find("BEGIN:VEVENT")),
              "BEGIN:VEVENT\r\n"
              "UID:19991231T120000-616e6e61@vorlix-admin.invalid\r\n"
              "DTSTAMP:20240102T030405Z\r\n"
              "DTSTART:19991231T120000\r\n"
              "DTEND:19991231T130000\r\n"
              "SUMMARY:Year end\r\n"
              "BEGIN:VALARM\r\n"
              "ACTION:DISPLAY\r\n"
              "TRIGGER:-PT10M\r\n"
              "DESCRIPTION:Year end\r\n"
              "END:VALARM\r\n"
              "END:VEVENT\r\n"
              "END:VCALENDAR\r\n");
}

/* The export writes each event itself; its text must be libical's for the
   same event, byte for byte, whatever the note holds: escapes, line ends,
   control bytes, folds at every place in long lines of one-, two-, three-
   and four-byte characters, bytes that are no UTF-8. */
TEST(IcsWriterTest, EventsAreLibicalsTextByteForByte)
{
    std::vector<std::string> notes = {
        "Dentist",
        "a;b,c\\d\"e:f",
        "line\nnext\r\nthird\ttab\bback\fform",
        std::string(127, 'a'),
        std::string(127, ' '),
        std::string(127, ';'),
        std::string(60, ','),
        std::string(127, '\n'),
        "\xff\xfe broken \xc3",
    };
    for (const char* unit : {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x99\x82"}) {
        for (size_t prefix = 0; prefix < 5; prefix++) {
            std::string note(prefix, 'x');
            while (note.size() + strlen(unit) <= 127) {
                note += unit;
            }
            notes.push_back(note);
        }
    }
    for (int byte = 1; byte < 256; byte++) {
        notes.push_back(std::string(70, 'a') + static_cast<char>(byte) + "bc" +
                        static_cast<char>(byte));
    }
    // Random notes from bytes that matter to the writer.
    const std::string alphabet = std::string("aZ ;:,\\\n\r\b\f\t\"") +
                                 "\xc3\xa9\xe2\x82\xac\x80\xff";
    unsigned seed = 12345;
    for (int i = 0; i < 3000; i++) {
        std::string note;
        const size_t length = 1 + (seed = seed * 1103515245u + 12345u) % 127;
        while (note.size() < length) {
            seed = seed * 1103515245u + 12345u;
            note += alphabet[(seed >> 16) % alphabet.size()];
        }
        notes.push_back(note);
    }
    struct tm date = {};
    date.tm_mon = 11;
    date.tm_mday = 31;
    date.tm_year = 94; // 2094
    const char* ids[] = {"a", "\xc3\xa9lodie7"};
    const time_t stamps[] = {0, FIXTURE_MTIME, 4102444799};
    const int alarms[] = {NOTE_NO_ALARM, 0, 15, 90, 24 * 60, ALARM_MAX};
    size_t n = 0;
    for (const std::string& note : notes) {
        const char* id = ids[n % 2];
        const time_t stamp = stamps[n % 3];
        const int alarm = alarms[n % 6];
        const int hour = n % 2 ? 20 : 8;
        n++;
        icalcomponent* event = NoteEvent(id, &date, hour, note.c_str(), stamp, alarm);
        char* text = icalcomponent_as_ical_string_r(event);
        std::string written;
        AppendNoteEvent(&written, id, &date, hour, note.c_str(), NoteStampLine(stamp), alarm);
        EXPECT_EQ(written, text) << "note of " << note.size() << " bytes, alarm " << alarm;
        free(text);
        icalcomponent_free(event);
        if (HasFailure()) {
            break;
        }
    }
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
        {"remind anna", "pw\n", "vorlix-admin: Password not valid!\n"},
        {"remind anna", "", "vorlix-admin: no password given\n"},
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
                            "add 1996-01-05 08:00  Früh: Kaffee ☕ mit Ärger 🙂\n",
                            0),
              0u)
        << dry.out;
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
            EXPECT_TRUE(std::equal(was.begin() + k * 140, was.begin() + (k + 1) * 140,
                                   now.begin() + k * 140))
                << "record " << k;
        }
    }

    // A second import finds every note in place and changes nothing.
    const auto after = Tree(".");
    Run again = Admin("import anna ../anna.ics", AnnaPassword);
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(Tree("."), after);
}

/* One event in a calendar of its own, CRLF line ends. */
std::string OneEvent(const std::string& lines)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\n" + lines +
           "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

/* The iCalendar reader drops the spaces at either end of a text value, so
   a note typed with spaces before or behind it comes back without them: a
   second import of its export still finds it in place, and a shorter note
   is another one. */
TEST_F(AdminTest, NoteEndingInSpacesIsInPlaceAfterItsExport)
{
    ASSERT_EQ(MakePlannerFolder(0), 0);
    ASSERT_EQ(SaveNote(FIXTURE_ID, FIXTURE_PASSWORD, "03/01/26", 10, "Lunch  "), 0);
    ASSERT_EQ(SaveNote(FIXTURE_ID, FIXTURE_PASSWORD, "03/01/26", 11, "Tea  "), 0);
    ASSERT_EQ(SaveNote(FIXTURE_ID, FIXTURE_PASSWORD, "03/01/26", 12, "  Cake, and the \\ b"), 0);
    Run exported = Admin("export anna", AnnaPassword);
    ASSERT_EQ(exported.code, 0) << exported.err;
    PutText("../anna.ics", exported.out);
    const auto before = Tree(".");
    Run again = Admin("import anna ../anna.ics", AnnaPassword);
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(Tree("."), before);

    PutText("../short.ics", OneEvent("UID:short\r\nDTSTART:20260301T110000\r\nSUMMARY:Te\r\n"));
    Run shorter = Admin("import anna ../short.ics", AnnaPassword);
    EXPECT_EQ(shorter.code, 1);
    EXPECT_NE(shorter.err.find("the slot holds another note"), std::string::npos) << shorter.err;
}

/* Each event is reported with its line, summary and date and skipped;
   nothing is changed and the exit code says so. */
TEST_F(AdminTest, ImportReportsAndSkipsWhatDoesNotFit)
{
    ASSERT_EQ(MakePlannerFolder(1), 0);
    const std::string tooLong(128, 'x');
    struct Case {
        std::string lines;
        std::string report; /* behind "vorlix-admin: ../in.ics:3: " */
    };
    const Case cases[] = {
        {"LOCATION:nowhere\r\nSUMMARY:no start\r\n", "\"no start\" skipped: it has no start"},
        {"DTSTART:19941231T100000\r\nSUMMARY:too early\r\n",
         "\"too early\" (1994-12-31 10:00) skipped: its date lies outside 1995-2094"},
        {"DTSTART:20950101T100000\r\nSUMMARY:too late\r\n",
         "\"too late\" (2095-01-01 10:00) skipped: its date lies outside 1995-2094"},
        {"DTSTART:19960106T100000\r\nSUMMARY:" + tooLong + "\r\n",
         "\"" + tooLong +
             "\" (1996-01-06 10:00) skipped: its text is longer than a slot holds (127 bytes)"},
        {"DTSTART:19960106T100000\r\nSUMMARY:\r\n",
         "\"\" (1996-01-06 10:00) skipped: it has no text"},
        // A text of any length is shown in a line of its own size.
        {"DTSTART:19960106T100000\r\nSUMMARY:" + std::string(500000, 'x') + "\r\n",
         "\"" + std::string(1021, 'x') +
             "\xE2\x80\xA6\" (1996-01-06 10:00) skipped: its text is longer than a slot holds "
             "(127 bytes)"},
        {"DTSTART:19960105T100000\r\nSUMMARY:Another note\r\n",
         "\"Another note\" (1996-01-05 10:00) skipped: the slot holds another note"},
        {"DTSTART:19960105T150000\r\nSUMMARY:Into the empty note\r\n",
         "\"Into the empty note\" (1996-01-05 15:00) skipped: the slot holds another note"},
        {"STATUS:CANCELLED\r\nDTSTART:19960106T100000\r\nSUMMARY:Called off\r\n",
         "\"Called off\" (1996-01-06 10:00) skipped: it is cancelled"},
        {"STATUS:CANCELLED\r\nDTSTART;VALUE=DATE:19960106\r\nSUMMARY:Day off\r\n",
         "\"Day off\" skipped: it is cancelled"},
        {"DTSTART;VALUE=DATE:19960106\r\nSUMMARY:day\x1B[31m\r\n",
         "\"day\\u{001B}[31m\" skipped: its text holds a line end or another control character"},
        {"DTSTART;TZID=Mars/Olympus:19960106T100000\r\nSUMMARY:Far away\r\n",
         "\"Far away\" (1996-01-06 10:00) skipped: its time zone 'Mars/Olympus' is unknown"},
        // Dates that are no real days, which libical would take or move.
        {"DTSTART:20260230T100000Z\r\nSUMMARY:No such day\r\n",
         "\"No such day\" skipped: line 4: its DTSTART '20260230T100000Z' is not a real day and time"},
        {"DTSTART:2026+3+1T+9+0+0\r\nSUMMARY:Signs\r\n",
         "\"Signs\" skipped: line 4: its DTSTART '2026+3+1T+9+0+0' is no date or date and time"},
        {"DTSTART:19960106T100000\r\nEXDATE:19960132T100000\r\nSUMMARY:Bad exception\r\n",
         "\"Bad exception\" skipped: line 5: its EXDATE '19960132T100000' is not a real day and time"},
        // Text that would act on a terminal or turn a line around, and
        // bytes that are no UTF-8; the report shows them escaped.
        {"DTSTART:19960106T100000\r\nSUMMARY:two\\nlines\r\n",
         "\"two\\u{000A}lines\" (1996-01-06 10:00) skipped: its text holds a line end or another control character"},
        {"DTSTART:19960106T100000\r\nSUMMARY:csi \xC2\x9B"
         "2J\r\n",
         "\"csi \\u{009B}2J\" (1996-01-06 10:00) skipped: its text holds a line end or another control character"},
        {"DTSTART:19960106T100000\r\nSUMMARY:abc\xE2\x80\xAE"
         "fed\r\n",
         "\"abc\\u{202E}fed\" (1996-01-06 10:00) skipped: its text holds a line end or another control character"},
        {"DTSTART:19960106T100000\r\nSUMMARY:iso \xE9t\xE9\r\n",
         "\"iso \\xE9t\\xE9\" (1996-01-06 10:00) skipped: its text is not UTF-8"},
        {"DTSTART:19960106T100000\r\nSUMMARY:esc \x1B[31m\r\n",
         "\"esc \\u{001B}[31m\" (1996-01-06 10:00) skipped: its text holds a line end or another control character"},
    };
    const auto before = Tree(".");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        PutText("../in.ics", OneEvent(c.lines));
        Run run = Admin("import anna ../in.ics", AnnaPassword);
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind(std::string("vorlix-admin: ../in.ics:3: ") + c.report + "\n", 0),
                  0u)
            << run.err;
        EXPECT_NE(
            run.err.find("vorlix-admin: ../in.ics: 0 notes added, 0 already there, 1 skipped"),
            std::string::npos)
            << run.err;
        EXPECT_EQ(Tree("."), before);
    }
}

/* An event that no hour row holds as its note is placed beside the rows,
   on each date it takes, with its times, UID and occurrence; the rows stay
   as they were, and a second import finds each in place. */
TEST_F(AdminTest, ImportPlacesWhatNoRowHoldsBesideTheRows)
{
    ASSERT_EQ(MakePlannerFolder(0), 0);
    struct Case {
        std::string lines;
        std::string events; /* as AnnaEvents gives them */
        PageEvent first;    /* the first, whole */
    };
    const Case cases[] = {
        {"UID:early\r\nDTSTART:19960106T070000\r\nDTEND:19960106T080000\r\nSUMMARY:early\r\n",
         "1996-01-06 07:00-08:00  early\n",
         {420, 480, 0, "early", "", "early"}},
        {"UID:late\r\nDTSTART:19960106T210000\r\nDURATION:PT1H\r\nSUMMARY:late\r\n",
         "1996-01-06 21:00-22:00  late\n",
         {1260, 1320, 0, "late", "", "late"}},
        {"UID:half\r\nDTSTART:19960106T103000\r\nSUMMARY:half past\r\n",
         "1996-01-06 10:30-10:30  half past\n",
         {630, 630, 0, "half", "", "half past"}},
        {"UID:standup\r\nDTSTART:19960106T093000\r\nDTEND:19960106T094500\r\nSUMMARY:Stand-up\r\n",
         "1996-01-06 09:30-09:45  Stand-up\n",
         {570, 585, 0, "standup", "", "Stand-up"}},
        {"UID:ws\r\nDTSTART:19960106T090000\r\nDTEND:19960106T103000\r\nSUMMARY:Workshop\r\n",
         "1996-01-06 09:00-10:30  Workshop\n",
         {540, 630, 0, "ws", "", "Workshop"}},
        {"UID:two\r\nDTSTART:19960106T140000\r\nDTEND:19960106T160000\r\nSUMMARY:Two hours\r\n",
         "1996-01-06 14:00-16:00  Two hours\n",
         {840, 960, 0, "two", "", "Two hours"}},
        {"UID:night\r\nDTSTART:19960106T230000\r\nDTEND:19960107T013000\r\nSUMMARY:Night\r\n",
         "1996-01-06 23:00-24:00  Night\n1996-01-07 00:00-01:30  Night\n",
         {1380, 1440, 0, "night", "", "Night"}},
        {"UID:bday\r\nDTSTART;VALUE=DATE:19960106\r\nSUMMARY:all day\r\n",
         "1996-01-06 all day  all day\n",
         {0, 1440, PAGE_EVENT_ALL_DAY, "bday", "", "all day"}},
        {"UID:trip\r\nDTSTART;VALUE=DATE:19960106\r\nDTEND;VALUE=DATE:19960109\r\n"
         "SUMMARY:Trip\r\n",
         "1996-01-06 all day  Trip\n1996-01-07 all day  Trip\n1996-01-08 all day  Trip\n",
         {0, 1440, PAGE_EVENT_ALL_DAY, "trip", "", "Trip"}},
        {"UID:weekly\r\nDTSTART:19960106T093000Z\r\nDTEND:19960106T100000Z\r\n"
         "RRULE:FREQ=WEEKLY;COUNT=2\r\nSUMMARY:Weekly\r\n",
         "1996-01-06 09:30-10:00  Weekly\n1996-01-13 09:30-10:00  Weekly\n",
         {570, 600, 0, "weekly", "19960106T093000Z", "Weekly"}},
    };
    setenv("TZ", "UTC", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        const auto before = Tree(".");
        PutText("../in.ics", OneEvent(c.lines));
        Run run = Admin("import anna --from 1/1/96 --to 1/31/96 ../in.ics", AnnaPassword);
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_NE(run.err.find(" 0 skipped"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(" placed beside the rows"), std::string::npos) << run.err;
        EXPECT_EQ(AnnaEvents(), c.events);
        EXPECT_EQ(Admin("export anna --format text", AnnaPassword).out, "");
        PageStore pages;
        pages.id = FIXTURE_ID;
        pages.key = PageKey::OfPassword(FIXTURE_PASSWORD);
        struct tm date = {};
        date.tm_mday = 6;
        date.tm_year = 96;
        std::vector<PageEvent> events;
        ASSERT_EQ(ReadPageEvents(&pages, &date, &events), FILEIO_OK);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events[0], c.first);
        const auto after = Tree(".");
        Run again = Admin("import anna --from 1/1/96 --to 1/31/96 ../in.ics", AnnaPassword);
        EXPECT_EQ(again.code, 0) << again.err;
        EXPECT_EQ(Tree("."), after);
        std::filesystem::remove_all(FIXTURE_ID);
        ASSERT_EQ(mkdir(FIXTURE_ID, 0700), 0);
        EXPECT_EQ(Tree("."), before);
    }
    unsetenv("TZ");
}

/* A file that is no calendar or is cut short is refused with its line, and
   nothing of it is imported, not even the events before the fault. */
TEST_F(AdminTest, ImportRefusesFilesThatAreNoCalendarOrCutShort)
{
    ASSERT_EQ(MakePlannerFolder(1), 0);
    const std::string good =
        "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:19960106T100000\r\nSUMMARY:Good\r\n"
        "END:VEVENT\r\n";
    struct Case {
        std::string text;
        const char* err;
    };
    const Case cases[] = {
        {"", "../in.ics: this is no calendar: the file is empty"},
        {"\r\n\r\n", "../in.ics:2: this is no calendar: it holds no BEGIN:VCALENDAR"},
        {"Dear Anna,\nsee you at ten.\n",
         "../in.ics:1: this is no calendar: it does not begin with BEGIN:VCALENDAR"},
        {good,
         "../in.ics:1: the calendar that begins here has no END:VCALENDAR: the file is cut short"},
        {good + "BEGIN:VEVENT\r\nDTSTART:19960107T100000\r\nSUMMARY:Cut",
         "../in.ics:6: the VEVENT that begins here has no END: the file is cut short"},
        {good + "BEGIN:VEVENT\r\nDTSTART:19960107T100000\r\nEND:VCALENDAR\r\n",
         "../in.ics:6: the VEVENT that begins here has no END:VEVENT: the file is cut short"},
        {"BEGIN:VCALENDAR\rBEGIN:VEVENT\rDTSTART:19960106T100000\rEND:VEVENT\rEND:VCALENDAR\r",
         "../in.ics:1: a line ends in a carriage return without a line feed"},
        {good + "BEGIN:VEVENT\rDTSTART:19960107T100000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
         "../in.ics:6: a line ends in a carriage return without a line feed"},
        {good + std::string("SUMMARY:zero\0byte\r\n", 20),
         "../in.ics:6: the line holds a zero byte: this is no calendar text"},
        {good + "END:VCALENDAR\r\nhello\r\n", "../in.ics:7: text after the end of the calendar"},
        {good + "BEGIN:VEVENT\r\nDESCRIPTION:" + std::string(2 * 1024 * 1024, 'x') +
             "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
         "../in.ics:7: the line is longer than 1 MB"},
    };
    const auto before = Tree(".");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        PutText("../in.ics", c.text);
        Run run = Admin("import anna ../in.ics", AnnaPassword);
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.err, std::string("vorlix-admin: ") + c.err +
                               "\nvorlix-admin: ../in.ics: nothing imported\n");
        EXPECT_EQ(Tree("."), before);
    }
    // Only a regular file or a pipe is read: never a folder or a device,
    // which would hang or fill the memory.
    for (const char* path : {"..", "/dev/zero"}) {
        SCOPED_TRACE(path);
        Run run = Admin(std::string("import anna ") + path, AnnaPassword);
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.err,
                  std::string("vorlix-admin: ") + path + " is not a regular file or a pipe\n");
    }
    EXPECT_EQ(Tree("."), before);
    // A named pipe is read as it comes, and so is standard input behind
    // the password line.
    ASSERT_EQ(mkfifo("../pipe", 0600), 0);
    PutText("../in.ics", good + "END:VCALENDAR\r\n");
    PutText("../pw", AnnaPassword);
    const std::string tool = std::string("'") + VORLIX_ADMIN + "'";
    EXPECT_EQ(
        system(("cat ../in.ics >../pipe & " + tool + " import anna ../pipe <../pw 2>/dev/null")
                   .c_str()),
        0);
    PutText("../both", AnnaPassword + good +
                           "BEGIN:VEVENT\r\nDTSTART:19960107T100000\r\nSUMMARY:Piped\r\n"
                           "END:VEVENT\r\nEND:VCALENDAR\r\n");
    EXPECT_EQ(system(("cat ../both | " + tool + " import anna - 2>/dev/null").c_str()), 0);
    Run text = Admin("export anna --format text --from 1/6/96 --to 1/7/96", AnnaPassword);
    EXPECT_EQ(text.out, "1996-01-06 10:00  Good\n1996-01-07 10:00  Piped\n");
}

/* Calendars written the way other programs write them, imported in
   Berlin: the notes each gives, read back by the text export, and what is
   reported. */
TEST_F(AdminTest, ImportsCalendarsAsOtherProgramsWriteThem)
{
    struct Case {
        const char* file;
        int code;
        std::vector<std::string> notes;
        std::vector<std::string> reports;
        std::string events; /* placed beside the rows, as AnnaEvents gives them */
    };
    const Case cases[] = {
        {"google.ics",
         1,
         {// Weekly with a COUNT, in the file's zone; one occurrence moved.
          "2026-03-02 09:00  Team standup", "2026-03-09 09:00  Team standup",
          "2026-03-17 11:00  Team standup (moved)", "2026-03-23 09:00  Team standup",
          // Weekly until a time in UTC, less an EXDATE.
          "2026-03-04 18:00  Yoga", "2026-03-18 18:00  Yoga", "2026-03-25 18:00  Yoga",
          // A zone the file does not define: the system's database.
          "2026-03-10 14:00  Call with New York"},
         {":26: \"Team standup\" (2026-03-02 09:00) imported, its description and alarm dropped: a page holds "
          "only the summary",
          ":100: \"Lunch with the team\" (2026-03-12 13:00) skipped: it is cancelled",
          ": 8 notes added, 0 already there, 1 skipped, 1 imported with changes, 2 events placed "
          "beside the rows"},
         // Three hours in UTC, an hour later in Berlin; a whole day.
         "2026-03-05 15:00-18:00  Workshop\n2026-03-20 all day  Holiday\n"},
        {"thunderbird.ics",
         1,
         {"2026-03-03 10:00  Dentist", "2026-03-09 17:00  Daily review",
          "2026-03-10 17:00  Daily review", "2026-03-12 17:00  Daily review"},
         {":22: \"Dentist\" (2026-03-03 10:00) imported, its categories and alarm dropped",
          ":51: \"Daily review\" (2026-03-11 17:00) skipped: this occurrence is cancelled",
          ":65: \"Pay the rent\" skipped: it is a to-do, which is not imported"},
         ""},
        {"calcurse.ics",
         1,
         {"2026-03-02 10:00  Weekly planning", "2026-03-09 10:00  Weekly planning",
          "2026-03-16 10:00  Weekly planning", "2026-03-23 10:00  Weekly planning"},
         {":19: \"File taxes\" skipped: it is a to-do, which is not imported",
          ": 4 notes added, 0 already there, 1 skipped, 0 imported with changes, 2 events placed "
          "beside the rows"},
         "2026-03-06 12:00-14:00  Lunch with Bea\n2026-03-13 all day  Birthday\n"},
        {"khal.ics",
         0,
         {"2026-03-04 08:00  Swimming", "2026-03-11 08:00  Swimming", "2026-03-18 08:00  Swimming",
          // After Berlin's clocks changed on 29 March: six hours apart.
          "2026-03-30 16:00  Call after the clocks changed"},
         {":34: \"Swimming\" (2026-03-04 08:00) imported, its location dropped"},
         ""},
        {"outlook.ics",
         0,
         // A zone known only by the file's VTIMEZONE.
         {"2026-03-26 17:00  Budget review"},
         {":21: \"Budget review\" (2026-03-26 17:00) imported, its description and location dropped"},
         ""},
    };
    setenv("TZ", "Europe/Berlin", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string folder = std::string("../") + c.file + ".folder";
        ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
        ASSERT_EQ(chdir(folder.c_str()), 0);
        ASSERT_EQ(MakePlannerFolder(0), 0);
        const std::string path = std::string(VORLIX_SOURCE_DIR "/tests/ics/") + c.file;
        Run run = Admin("import anna --from 3/1/26 --to 3/31/26 " + path, AnnaPassword);
        EXPECT_EQ(run.code, c.code) << run.err;
        for (const std::string& report : c.reports) {
            EXPECT_NE(run.err.find("vorlix-admin: " + path + report), std::string::npos)
                << report << "\n"
                << run.err;
        }
        std::vector<std::string> notes = c.notes;
        std::sort(notes.begin(), notes.end());
        std::string expected;
        for (const std::string& note : notes) {
            expected += note + "\n";
        }
        EXPECT_EQ(Admin("export anna --format text", AnnaPassword).out, expected);
        EXPECT_EQ(AnnaEvents(), c.events);
        // Importing the same file again finds every note and event in place.
        const auto after = Tree(".");
        Run again = Admin("import anna --from 3/1/26 --to 3/31/26 " + path, AnnaPassword);
        const size_t placed = std::count(c.events.begin(), c.events.end(), '\n');
        EXPECT_NE(again.err.find(" 0 notes added, " + std::to_string(notes.size() + placed) +
                                 " already there"),
                  std::string::npos)
            << again.err;
        EXPECT_EQ(Tree("."), after);
        ASSERT_EQ(chdir("../planner"), 0);
    }
    unsetenv("TZ");
}

/* The dates of a series: the range given, or by default from today to
   the end of next year, on a fixed clock; --tz sets the local zone. */
TEST_F(AdminTest, ImportExpandsSeriesInsideTheRangeAndZone)
{
    ASSERT_EQ(MakePlannerFolder(0), 0);
    setenv("TZ", "Europe/Berlin", 1);
    PutText(
        "../daily.ics",
        OneEvent("UID:daily\r\nDTSTART:20000101T150000Z\r\nRRULE:FREQ=DAILY\r\nSUMMARY:Tea\r\n"));
    Run given = Admin("import anna --tz America/New_York --from 2/27/24 --to 3/1/24 ../daily.ics",
                      AnnaPassword);
    EXPECT_EQ(given.code, 0) << given.err;
    EXPECT_EQ(
        Admin("export anna --format text", AnnaPassword).out,
        "2024-02-27 10:00  Tea\n2024-02-28 10:00  Tea\n2024-02-29 10:00  Tea\n2024-03-01 10:00  Tea\n");

    ASSERT_EQ(mkdir("../today", 0777), 0);
    ASSERT_EQ(chdir("../today"), 0);
    ASSERT_EQ(MakePlannerFolder(0), 0);
    // faketime's library is preloaded ahead of the sanitizer's runtime,
    // which the sanitizer build then has to be told to accept.
    Run byDefault = Shell("ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\" "
                          "faketime '2026-03-01 12:00:00' '" VORLIX_ADMIN
                          "' import anna ../daily.ics",
                          AnnaPassword);
    EXPECT_EQ(byDefault.code, 0) << byDefault.err;
    const std::string text = Admin("export anna --format text", AnnaPassword).out;
    // 1 March 2026 to 31 December 2027 are 671 days.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 671);
    EXPECT_EQ(text.rfind("2026-03-01 16:00  Tea\n", 0), 0u) << text.substr(0, 100);
    EXPECT_NE(text.find("2026-03-29 17:00  Tea\n"), std::string::npos); // summer time
    EXPECT_EQ(text.size() >= 22 ? text.substr(text.size() - 22) : text, "2027-12-31 16:00  Tea\n");
    unsetenv("TZ");
}

/* A zone of a fixed offset under the name tzid, from since on. */
static std::string FixedZone(const std::string& tzid, const std::string& offset,
                             const std::string& since = "19700101T000000")
{
    return "BEGIN:VTIMEZONE\r\nTZID:" + tzid + "\r\nBEGIN:STANDARD\r\nDTSTART:" + since +
           "\r\nTZOFFSETFROM:" + offset + "\r\nTZOFFSETTO:" + offset +
           "\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
}

/* A zone of a fixed +09:00 under the name tzid. */
std::string NineHoursAhead(const std::string& tzid)
{
    return FixedZone(tzid, "+0900");
}

/* The zone of a time, wherever the file defines it and by whatever name
   other programs give it, and local times that a clock change skips or
   repeats: the notes each file gives in Berlin, or in the zone of --tz. */
TEST_F(AdminTest, ImportPlacesTimesOfEveryZoneAtTheirLocalHour)
{
    const std::string tokyo = "BEGIN:VEVENT\r\nUID:t\r\nDTSTART;TZID=Z:20270302T170000\r\n"
                              "DTEND;TZID=Z:20270302T180000\r\nSUMMARY:Tokyo\r\nEND:VEVENT\r\n";
    auto named = [&](const std::string& tzid) {
        std::string event = tokyo;
        for (size_t at = event.find("TZID=Z"); at != std::string::npos;
             at = event.find("TZID=Z", at + 1)) {
            event.replace(at + 5, 1, tzid);
        }
        return event;
    };
    auto calendar = [](const std::string& inside) {
        return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + inside + "END:VCALENDAR\r\n";
    };
    struct Case {
        const char* what;
        std::string file;
        const char* tz; /* --tz, or null for Berlin */
        const char* note;
    };
    const Case cases[] = {
        {"zone before", calendar(NineHoursAhead("Own") + named("Own")), nullptr,
         "2027-03-02 09:00  Tokyo"},
        {"zone after", calendar(named("Own") + NineHoursAhead("Own")), nullptr,
         "2027-03-02 09:00  Tokyo"},
        {"zone after other events",
         calendar(named("Own") +
                  "BEGIN:VEVENT\r\nUID:x\r\nDTSTART:20270303T100000\r\nSUMMARY:x\r\n"
                  "END:VEVENT\r\n" +
                  NineHoursAhead("Own")),
         nullptr, "2027-03-02 09:00  Tokyo"},
        {"system zone", calendar(named("Asia/Tokyo")), nullptr, "2027-03-02 09:00  Tokyo"},
        {"Windows name", calendar(named("Tokyo Standard Time")), nullptr,
         "2027-03-02 09:00  Tokyo"},
        // The system's zone of a name it knows, whatever the file says.
        {"made-up zone of a known name",
         calendar(FixedZone("Asia/Tokyo", "+0800") + named("Asia/Tokyo")), nullptr,
         "2027-03-02 09:00  Tokyo"},
        {"Thunderbird's prefix", calendar(named("/mozilla.org/20070129_1/Asia/Tokyo")), nullptr,
         "2027-03-02 09:00  Tokyo"},
        {"Evolution's prefix", calendar(named("/freeassociation.sourceforge.net/Asia/Tokyo")),
         nullptr, "2027-03-02 09:00  Tokyo"},
        // 2:00 does not exist on 28 March 2027 in Berlin: the offset before
        // the gap makes it 1:00 UTC. 2:00 is there twice on 31 October:
        // the first is 0:00 UTC.
        {"gap",
         calendar("BEGIN:VEVENT\r\nUID:g\r\nDTSTART;TZID=Europe/Berlin:20270328T020000\r\n"
                  "SUMMARY:Gap\r\nEND:VEVENT\r\n"),
         "Asia/Tokyo", "2027-03-28 10:00  Gap"},
        {"repeated hour",
         calendar("BEGIN:VEVENT\r\nUID:r\r\nDTSTART;TZID=Europe/Berlin:20271031T020000\r\n"
                  "SUMMARY:Twice\r\nEND:VEVENT\r\n"),
         "Asia/Tokyo", "2027-10-31 09:00  Twice"},
    };
    setenv("TZ", "Europe/Berlin", 1);
    ASSERT_EQ(MakePlannerFolder(0), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PutText("../in.ics", c.file);
        Run run = Admin(std::string("import anna --from 1/1/27 --to 12/31/27 ") +
                            (c.tz != nullptr ? std::string("--tz ") + c.tz + " " : "") +
                            "../in.ics",
                        AnnaPassword);
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_NE(Admin("export anna --format text", AnnaPassword).out.find(c.note),
                  std::string::npos)
            << run.err;
        ASSERT_EQ(system("rm -f anna/*"), 0);
    }
    unsetenv("TZ");
}

/* A zone of the file that begins after an event does not tell its offset
   then: the event is reported, not read by the zone's first definition. */
TEST_F(AdminTest, ImportReportsAnEventBeforeItsZoneBegins)
{
    ASSERT_EQ(MakePlannerFolder(0), 0);
    setenv("TZ", "UTC", 1);
    PutText("../in.ics",
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + FixedZone("Own", "+0100", "20180101T000000") +
                "BEGIN:VEVENT\r\nUID:old\r\nDTSTART;TZID=Own:20160301T100000\r\nSUMMARY:Old\r\n"
                "END:VEVENT\r\nBEGIN:VEVENT\r\nUID:new\r\nDTSTART;TZID=Own:20190301T100000\r\n"
                "SUMMARY:New\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    Run run = Admin("import anna --from 1/1/16 --to 12/31/19 ../in.ics", AnnaPassword);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err,
              "vorlix-admin: ../in.ics:11: \"Old\" (2016-03-01 09:00) skipped: the "
              "definitions of its time zone begin after it\nvorlix-admin: ../in.ics: 1 note "
              "added, 0 already there, 1 skipped, 0 imported with changes\n");
    EXPECT_EQ(Admin("export anna --format text", AnnaPassword).out, "2019-03-01 09:00  New\n");
    unsetenv("TZ");
}

/* A calendar of many thousand events, which the import reads in many
   pieces at once: the notes, the reports and their order are those of
   the file read event by event. A page is filled by events from all over
   the file (later ones meeting the notes of earlier ones), an event waits
   for the zone that the file defines after it and meets the note that a
   later event put into its row meanwhile, and the same file cut short at
   its end imports nothing, after the same reports. */
TEST_F(AdminTest, ImportOfALargeCalendarKeepsTheOrderOfTheFile)
{
    setenv("TZ", "UTC", 1);
    ASSERT_EQ(MakePlannerFolder(0), 0);
    const std::string prefix = "vorlix-admin: ../big.ics:";
    std::string file = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    size_t line = 3; /* of the next BEGIN:VEVENT */
    auto add = [&](const std::string& body) {
        const size_t at = line;
        file += "BEGIN:VEVENT\r\n" + body + "END:VEVENT\r\n";
        line += 2 + static_cast<size_t>(std::count(body.begin(), body.end(), '\n'));
        return at;
    };
    char when[64];
    std::map<std::string, std::string> slots; /* "YYYY-MM-DD HH:00" to its note */
    std::string reports;
    long added = 0, skipped = 0, placed = 0;
    size_t tokyoLine = 0;
    const int count = 12000;
    for (int i = 0; i < count; i++) {
        // 240 pages, each met again every 240 events; from the 13th round
        // on, the rows are taken.
        const int month = 1 + (i % 240) / 20, day = 1 + i % 20, hour = 8 + (i / 240) % 13;
        const int minute = i % 7 == 3 ? 30 : 0;
        const std::string text = "Note " + std::to_string(i);
        snprintf(when, sizeof when, "1996%02d%02dT%02d%02d00", month, day, hour, minute);
        const size_t at = add("UID:" + std::to_string(i) + "@big\r\nDTSTART:" + when +
                              "\r\nSUMMARY:" + text + "\r\n");
        snprintf(when, sizeof when, "1996-%02d-%02d %02d:%02d", month, day, hour, minute);
        const std::string row = when;
        if (minute != 0) {
            placed++;
        } else if (slots.count(row) > 0) {
            reports += prefix + std::to_string(at) + ": \"" + text + "\" (" + row +
                       ") skipped: the slot holds another note\n";
            skipped++;
        } else {
            slots[row] = text;
            added++;
        }
        if (i == count / 3) {
            tokyoLine = add("UID:tokyo@big\r\nDTSTART;TZID=Own:19961231T170000\r\n"
                            "SUMMARY:Tokyo\r\n");
        }
    }
    // Into the row that the event of the zone defined below waits for.
    add("UID:later@big\r\nDTSTART:19961231T080000\r\nSUMMARY:Later\r\n");
    slots["1996-12-31 08:00"] = "Later";
    added++;
    const std::string events = file;
    file += NineHoursAhead("Own") + "END:VCALENDAR\r\n";
    PutText("../big.ics", file);
    Run run = Admin("import anna ../big.ics", AnnaPassword);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, reports + prefix + std::to_string(tokyoLine) +
                           ": \"Tokyo\" (1996-12-31 08:00) skipped: the slot holds another "
                           "note\nvorlix-admin: ../big.ics: " +
                           std::to_string(added) + " notes added, 0 already there, " +
                           std::to_string(skipped + 1) + " skipped, 0 imported with changes, " +
                           std::to_string(placed) + " events placed beside the rows\n");
    std::string expected;
    for (const auto& [row, note] : slots) {
        expected += row + "  " + note + "\n";
    }
    EXPECT_EQ(Admin("export anna --format text", AnnaPassword).out, expected);

    ASSERT_EQ(system("rm -f anna/*"), 0);
    const auto before = Tree(".");
    PutText("../big.ics", events + "BEGIN:VEVENT\r\nUID:cut@big\r\n");
    run = Admin("import anna ../big.ics", AnnaPassword);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, reports + prefix + std::to_string(line) +
                           ": the VEVENT that begins here has no END: the file is cut short\n"
                           "vorlix-admin: ../big.ics: nothing imported\n");
    EXPECT_EQ(Tree("."), before);
    unsetenv("TZ");
}

/* A disk that fills up in the middle of an import: the first page that
   cannot be written is named, nothing is imported, and the user folder is
   as it was (names, sizes, modes and bytes), however far the pages ahead
   of it had got. The folder is a small tmpfs in a mount namespace of the
   test's own. */
TEST_F(AdminTest, ImportOntoAFullDiskChangesNothing)
{
    if (system("unshare -m true 2>/dev/null") != 0) {
        GTEST_SKIP() << "unshare -m needs CAP_SYS_ADMIN";
    }
    ASSERT_EQ(MakePlannerFolder(1), 0);
    std::string file = "BEGIN:VCALENDAR\r\n";
    for (int day = 0; day < 400; day++) {
        const time_t at = 820454400 + day * 86400L; // from 1 January 1996
        struct tm date;
        gmtime_r(&at, &date);
        char start[32];
        strftime(start, sizeof start, "%Y%m%dT110000", &date);
        file += "BEGIN:VEVENT\r\nUID:" + std::to_string(day) + "@full\r\nDTSTART:" + start +
                "\r\nSUMMARY:Day " + std::to_string(day) + "\r\nEND:VEVENT\r\n";
    }
    PutText("../full.ics", file + "END:VCALENDAR\r\n");
    const std::string listing = "(ls -ln anna; cat anna/* | sha256sum)";
    Run run = Shell("unshare -m sh -c 'rm -rf ../keep && cp -a anna ../keep && "
                    "mount -t tmpfs -o size=1m tmpfs anna && cp -a ../keep/. anna/ && " +
                        listing + " >../before && \"" + VORLIX_ADMIN +
                        "\" import anna ../full.ics; code=$?; " + listing +
                        " >../after; exit $code'",
                    AnnaPassword);
    EXPECT_EQ(run.code, 1);
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = run.err.find('\n', at)) != std::string::npos; at = end + 1) {
        lines.push_back(run.err.substr(at, end - at));
    }
    ASSERT_GE(lines.size(), 2u) << run.err;
    const std::string first = lines.front();
    EXPECT_EQ(first.rfind("vorlix-admin: cannot write anna/a", 0), 0u) << first;
    EXPECT_NE(first.find(".dat: No space left on device"), std::string::npos) << first;
    EXPECT_NE(first, "vorlix-admin: cannot write anna/a000196.dat: No space left on device")
        << "the disk was full before the first page";
    for (size_t i = 1; i + 1 < lines.size(); i++) {
        EXPECT_NE(lines[i].find("skipped: the user's pages cannot be written"), std::string::npos)
            << lines[i];
    }
    EXPECT_EQ(lines.back(), "vorlix-admin: ../full.ics: nothing imported");
    EXPECT_EQ(Text("../after"), Text("../before"));
    EXPECT_NE(Text("../before").find("a000596.dat"), std::string::npos);
}

/* What is no text around a calendar, as other programs write it, and the
   words of the report. */
TEST_F(AdminTest, ImportTakesCalendarsWithBlankLinesOrAByteOrderMark)
{
    ASSERT_EQ(MakePlannerFolder(0), 0);
    const std::string lf = "BEGIN:VCALENDAR\nVERSION:2.0\n\nBEGIN:VEVENT\nUID:a\n"
                           "DTSTART:20270301T100000\nSUMMARY:LF\nEND:VEVENT\nEND:VCALENDAR\n\n";
    const std::string bom = "\xEF\xBB\xBF" + OneEvent("UID:b\r\nDTSTART:20270302T100000\r\n"
                                                      "SUMMARY:BOM\r\n");
    const std::string crlf = "\r\n" +
                             OneEvent("UID:c\r\nDTSTART:20270303T100000\r\n"
                                      "SUMMARY:CRLF\r\n") +
                             "\r\n \r\n";
    for (const std::string& file : {lf, bom, crlf}) {
        SCOPED_TRACE(file);
        PutText("../in.ics", file);
        Run run = Admin("import anna --from 1/1/27 --to 12/31/27 ../in.ics", AnnaPassword);
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.err, "vorlix-admin: ../in.ics: 1 note added, 0 already there, 0 skipped, 0 "
                           "imported with changes\n");
    }
    EXPECT_EQ(Admin("export anna --format text", AnnaPassword).out,
              "2027-03-01 10:00  LF\n2027-03-02 10:00  BOM\n2027-03-03 10:00  CRLF\n");
    // A series with a description none of whose occurrences is imported
    // (their rows hold other notes) is not reported as imported; the one
    // that is, at its first note.
    PutText("../in.ics", OneEvent("UID:s\r\nDTSTART:20270301T100000\r\nRRULE:FREQ=DAILY;COUNT=3\r\n"
                                  "DESCRIPTION:long\r\nSUMMARY:Rows taken\r\n"));
    Run early = Admin("import anna --from 1/1/27 --to 12/31/27 ../in.ics", AnnaPassword);
    EXPECT_EQ(early.err.find("imported,"), std::string::npos) << early.err;
    EXPECT_NE(early.err.find("0 notes added, 0 already there, 3 skipped, 0 imported with changes"),
              std::string::npos)
        << early.err;
    PutText("../in.ics", OneEvent("UID:s\r\nDTSTART:20260104T100000\r\nRRULE:FREQ=DAILY\r\n"
                                  "DESCRIPTION:long\r\nSUMMARY:Daily\r\n"));
    Run daily = Admin("import anna --from 3/5/27 --to 3/6/27 ../in.ics", AnnaPassword);
    EXPECT_EQ(daily.code, 0) << daily.err;
    EXPECT_EQ(daily.err,
              "vorlix-admin: ../in.ics:3: \"Daily\" (2027-03-05 10:00) imported, its description "
              "dropped: a page holds only the summary\n"
              "vorlix-admin: ../in.ics: 2 notes added, 0 already there, 0 skipped, 1 imported "
              "with changes\n");
}

/* Rules that never match, or too many of them, take little time: such a
   series is reported and skipped, and the events beside it imported. A
   rule of minutes or seconds whose hours are alike is followed by the
   hour, and its occurrences off the hour placed beside the rows; any
   other is followed at its own steps, bounded alike. */
TEST_F(AdminTest, ImportBoundsTheWorkOfASeries)
{
    ASSERT_EQ(MakePlannerFolder(0), 0);
    std::string many;
    for (int i = 0; i < 10000; i++) {
        many += "RRULE:FREQ=DAILY;BYHOUR=" + std::to_string(8 + i % 12) + "\r\n";
    }
    const char* const window = "--from 1/1/95 --to 12/31/94";
    const char* const twoYears = "--from 1/1/27 --to 12/31/28";
    const std::string tooOften = "(2027-03-01 10:00) skipped: it repeats too often";
    struct Case {
        std::string rules;
        const char* range;
        std::string report; /* of the series, "" when there is none */
        const char* counts; /* of the import, with those of the event beside */
        const char* notes;  /* of the series */
    };
    const Case cases[] = {
        {"RRULE:FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30\r\n", twoYears, "",
         "1 note added, 0 already there, 0 skipped", ""},
        {"RRULE:FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30\r\n", window, tooOften,
         "1 note added, 0 already there, 1 skipped", ""},
        {"RRULE:FREQ=MINUTELY;BYSETPOS=-1;BYMONTH=2;BYMONTHDAY=30\r\n", twoYears, tooOften,
         "1 note added, 0 already there, 1 skipped", ""},
        {"RRULE:FREQ=HOURLY;BYMONTH=2;BYMONTHDAY=30;COUNT=5\r\n", window, tooOften,
         "1 note added, 0 already there, 1 skipped", ""},
        {many, twoYears, tooOften, "1 note added, 0 already there, 1 skipped", ""},
        {"RRULE:FREQ=MINUTELY;INTERVAL=30;COUNT=4\r\n", window, "",
         "3 notes added, 0 already there, 0 skipped, 0 imported with changes, 2 events placed",
         "2027-03-01 10:00  Never\n2027-03-01 11:00  Never\n"},
        {"RRULE:FREQ=SECONDLY;INTERVAL=900;BYHOUR=10,12;COUNT=6\r\n", window, "",
         "3 notes added, 0 already there, 0 skipped, 0 imported with changes, 4 events placed",
         "2027-03-01 10:00  Never\n2027-03-01 12:00  Never\n"},
        // Less often than hourly, and from a start off the hour.
        {"RRULE:FREQ=MINUTELY;INTERVAL=90;COUNT=5\r\n", window, "",
         "4 notes added, 0 already there, 0 skipped, 0 imported with changes, 2 events placed",
         "2027-03-01 10:00  Never\n2027-03-01 13:00  Never\n2027-03-01 16:00  Never\n"},
        {"RRULE:FREQ=MINUTELY;INTERVAL=45;BYHOUR=10,11,12,13;UNTIL=20270302T000000\r\n", twoYears,
         "", "3 notes added, 0 already there, 0 skipped, 0 imported with changes, 4 events placed",
         "2027-03-01 10:00  Never\n2027-03-01 13:00  Never\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rules.substr(0, 60) + c.range);
        ASSERT_EQ(system("rm -f anna/*"), 0);
        PutText("../in.ics",
                "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:never\r\nDTSTART:20270301T100000\r\n" +
                    c.rules +
                    "SUMMARY:Never\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:ok\r\n"
                    "DTSTART:20270302T110000\r\nSUMMARY:Beside\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
        Run run = Shell(std::string("timeout 60 '" VORLIX_ADMIN "' import anna ") + c.range +
                            " ../in.ics",
                        AnnaPassword);
        EXPECT_EQ(run.code, c.report.empty() ? 0 : 1) << run.err;
        if (!c.report.empty()) {
            EXPECT_EQ(run.err.rfind("vorlix-admin: ../in.ics:2: \"Never\" " + c.report, 0), 0u)
                << run.err;
        }
        EXPECT_NE(run.err.find(c.counts), std::string::npos) << run.err;
        EXPECT_EQ(Admin("export anna --format text", AnnaPassword).out,
                  c.notes + std::string("2027-03-02 11:00  Beside\n"));
    }
}

/* A time zone of the file whose changes would keep libical busy for long
   (rules of days or hours, a yearly rule that never meets its day, many
   rules, many zones) is reported and not used, at once: its events take
   the system's zone of that name, or are skipped as of an unknown zone.
   The rules that real zones have are used. */
TEST_F(AdminTest, ImportBoundsTheWorkOfATimeZone)
{
    ASSERT_EQ(MakePlannerFolder(0), 0);
    auto rules = [](const std::string& rule, int count) {
        std::string lines;
        for (int i = 0; i < count; i++) {
            lines += "RRULE:" + rule + "\r\n";
        }
        return lines;
    };
    // Berlin's summer time, and its standard time from start by rules.
    auto zone = [](const std::string& tzid, const std::string& start, const std::string& rules) {
        return "BEGIN:VTIMEZONE\r\nTZID:" + tzid +
               "\r\nBEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
               "DTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
               "END:DAYLIGHT\r\nBEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
               "DTSTART:" +
               start + "\r\n" + rules + "END:STANDARD\r\nEND:VTIMEZONE\r\n";
    };
    std::string daily;
    for (int hour = 0; hour < 120; hour++) {
        daily += rules("FREQ=DAILY;BYHOUR=" + std::to_string(8 + hour % 12), 1);
    }
    std::string outlook;
    for (int i = 0; i < 100; i++) {
        outlook += zone("Own" + std::to_string(i), "16011025T030000",
                        rules("FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU", 1));
    }
    const char* const notYearly = "a rule of its changes repeats other than once a year";
    const char* const tooLong = "its changes would take too long to work out";
    struct Case {
        const char* what;
        std::string zones;
        const char* tzid;   /* of the zone and of the event */
        const char* why;    /* the zone is not used, or null */
        const char* placed; /* the event's note, or null: its zone is unknown */
    };
    const Case cases[] = {
        {"daily rules", zone("Europe/Berlin", "19701025T030000", daily), "Europe/Berlin", notYearly,
         "2027-07-01 19:00  Summer"},
        {"an hourly rule", zone("Own", "19701025T030000", rules("FREQ=HOURLY", 1)), "Own",
         notYearly, nullptr},
        {"a yearly rule that never meets its day",
         zone("Own", "00011025T030000", rules("FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30", 40)), "Own",
         notYearly, nullptr},
        {"many yearly rules",
         zone("Europe/Berlin", "16011025T030000", rules("FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU", 500)),
         "Europe/Berlin", tooLong, "2027-07-01 19:00  Summer"},
        {"many zones", outlook, "Own99",
         "the calendar's time zones together would take too long to work out", nullptr},
        {"a Sunday from a day of the month",
         zone("Own", "19701025T030000",
              rules("FREQ=YEARLY;BYMONTH=10;BYMONTHDAY=25,26,27,28,29,30,31;BYDAY=SU", 1)),
         "Own", nullptr, "2027-07-01 19:00  Summer"},
        {"a day of the month",
         zone("Own", "19701025T030000", rules("FREQ=YEARLY;BYMONTH=10;BYMONTHDAY=25", 1)), "Own",
         nullptr, "2027-07-01 19:00  Summer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(system("rm -f anna/*"), 0);
        PutText("../in.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + c.zones +
                                 "BEGIN:VEVENT\r\nUID:summer\r\nDTSTART;TZID=" + c.tzid +
                                 ":20270701T120000\r\nSUMMARY:Summer\r\nEND:VEVENT\r\n"
                                 "END:VCALENDAR\r\n");
        Run run = Shell("timeout 60 '" VORLIX_ADMIN "' import anna --from 1/1/27 --to 12/31/27 "
                        "--tz Asia/Tokyo ../in.ics",
                        AnnaPassword);
        EXPECT_EQ(run.code, c.placed != nullptr ? 0 : 1) << run.err;
        EXPECT_EQ(run.err.find(std::string(": the time zone '") + c.tzid + "' is not used: " +
                               (c.why != nullptr ? c.why + std::string("\n") : "")) !=
                      std::string::npos,
                  c.why != nullptr)
            << run.err;
        if (c.placed == nullptr) {
            EXPECT_NE(run.err.find(std::string("\"Summer\" (2027-07-01 12:00) skipped: its time "
                                               "zone '") +
                                   c.tzid + "' is unknown\n"),
                      std::string::npos)
                << run.err;
        }
        EXPECT_EQ(Admin("export anna --format text", AnnaPassword).out,
                  c.placed != nullptr ? c.placed + std::string("\n") : "");
    }
}

/* The one rule for outside text in the tool's lines: escaped, and a long
   text cut at a whole character or escape, ending in "…" at the bound. */
TEST(TerminalSafe, EscapesAndShortens)
{
    const std::string e = "\xE2\x80\xA6";
    struct Case {
        std::string text;
        size_t max;
        std::string shown;
    } cases[] = {
        {"plain", 5, "plain"},
        {"plain!", 5, "pl" + e},
        {"\x1B[2J", 100, "\\u{001B}[2J"},
        {"\x1B[2J", 10, e},
        {"\x1B[2J", 11, "\\u{001B}[2J"},
        {"ab\x1B[2J", 12, "ab" + e},
        {"\xC2\x9B\xE2\x80\xAE\xFF", 100, "\\u{009B}\\u{202E}\\xFF"},
        {"Grüße ☕", 100, "Grüße ☕"},
        {"Grüße ☕", 9, "Grüß" + e},
        {"Grüße ☕", 8, "Grü" + e},
        {"back\\slash", 100, "back\\slash"},
        {std::string(1000000, 'x'), 1024, std::string(1021, 'x') + e},
        {"", 0, ""},
        {"a", 0, e},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        const std::string shown = TerminalSafe(c.text, c.max);
        EXPECT_EQ(shown, c.shown);
        EXPECT_LE(shown.size(), std::max(c.max, e.size()));
        // The same after the start of a line: the bound is the text's own.
        std::string line = "2030-01-01 10:00  ";
        AppendTerminalSafe(&line, c.text, c.max);
        EXPECT_EQ(line, "2030-01-01 10:00  " + c.shown);
    }
    EXPECT_EQ(PrintableNote(std::string(5000, '\x1B')).size(), 40000u);
}

/* A note's text in a calendar: its stray bytes U+FFFD, its controls
   spaces, cut to a slot; always a note again. */
TEST(CalendarNote, IsUtf8WithoutControlsAndFitsASlot)
{
    const std::string r = "\xEF\xBF\xBD"; /* U+FFFD */
    const struct Case {
        std::string note, sent;
    } cases[] = {
        {"Dentist, bring the card", "Dentist, bring the card"},
        {"Grüße ☕ back\\slash", "Grüße ☕ back\\slash"},
        {"a\x1B[2Jb\x07", "a [2Jb "},
        {"tab\tline\nend\r", "tab line end "},
        {"del\x7F c1\xC2\x9B\xC2\x85", "del  c1  "},
        {"\xE2\x80\xAE"
         "evil\xE2\x81\xA6",
         " evil "},
        {"caf\x82 cr\x8Ame \xFF", "caf" + r + " cr" + r + "me " + r},
        {"\xC3", r},
        {std::string(124, 'a') + "\x82" + "b", std::string(124, 'a') + r},
        {std::string(125, 'a') + "\x82", std::string(125, 'a')},
        {std::string(127, 'a'), std::string(127, 'a')},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(PrintableNote(c.note));
        const std::string sent = CalendarNote(c.note);
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(NoteRefusal(sent), nullptr);
        EXPECT_LE(sent.size(), 127u);
        EXPECT_EQ(CalendarNote(sent), sent);
    }
    // One rule with the terminal's escaping: a text stays as it is in a
    // calendar exactly when it does on a terminal.
    for (unsigned a = 0; a < 256; a++) {
        for (unsigned b = 0; b < 256; b++) {
            for (const char c : {'x', '\x80', '\xA6', '\xAA', '\xAE', '\xBF'}) {
                const std::string text = {static_cast<char>(a), static_cast<char>(b), c};
                ASSERT_EQ(CalendarNote(text) == text, PrintableNote(text) == text) << a << " " << b;
            }
        }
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
    const std::string damaged = "anna/a000596.dat: no whole page, so the planner and vorlix-admin "
                                "leave its day alone: restore the file from a backup or move it "
                                "away\n";
    /* The page file of bytes, with those at offset at replaced by these. */
    auto putPage = [](Bytes bytes, size_t at, const Bytes& these) {
        std::copy(these.begin(), these.end(), bytes.begin() + at);
        PutFileBytes("anna/a000596.dat", bytes);
    };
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
        {"short startup file",
         [&] { PutFileBytes(MAINFILE_NAME, Bytes(list.begin(), list.end() - 10)); },
         "vorlix.str: 150 bytes, not 160\n"},
        {"entry behind a gap",
         [&] {
             listWith([](IdEntry* l) {
                 l[3] = l[1];
                 memset(&l[1], 0, sizeof l[1]);
             });
         },
         "vorlix.str: entry 4 (bert) lies behind the empty entry 2\n"},
        {"duplicate ID", [&] { listWith([](IdEntry* l) { l[2] = l[0]; }); },
         "vorlix.str: entry 3 (anna) repeats entry 1\n"},
        {"user file too short",
         [&] { PutFileBytes("anna/a000596.dat", Bytes(page.begin(), page.end() - 1)); },
         "anna/a000596.dat: 1819 bytes, not 1820\n" + damaged},
        {"user file cut",
         [&] { PutFileBytes("anna/a000596.dat", Bytes(page.begin(), page.begin() + 700)); },
         "anna/a000596.dat: 700 bytes, not 1820\n" + damaged},
        {"user file empty", [&] { PutFileBytes("anna/a000596.dat", Bytes()); },
         "anna/a000596.dat: 0 bytes, not 1820\n" + damaged},
        {"user file too long",
         [&] {
             Bytes b = page;
             b.push_back(0);
             PutFileBytes("anna/a000596.dat", b);
         },
         "anna/a000596.dat: 1821 bytes, not 1820\n" + damaged},
        {"record out of order", [&] { putPage(page, 140 * 2, {3}); },
         "anna/a000596.dat: record 2: index 3 out of order\n"},
        {"record out of range", [&] { putPage(page, 140 * 5, {13}); },
         "anna/a000596.dat: record 5: index 13 out of range 0-12\n" + damaged},
        {"record index 99", [&] { putPage(page, 140 * 5, {99}); },
         "anna/a000596.dat: record 5: index 99 out of range 0-12\n" + damaged},
        {"negative record index",
         [&] {
             putPage(page, 0, {0xFF, 0xFF, 0xFF, 0xFF});
         },
         "anna/a000596.dat: record 0: index -1 out of range 0-12\n" + damaged},
        {"place out of range",
         [&] {
             putPage(page, 140 * 5 + 4, {0x7F, 0x7F, 0x7F, 0x7F});
         },
         "anna/a000596.dat: record 5: place 2139062143,105 out of range 0-32767\n" + damaged},
        {"a short page with a record out of range",
         [&] { putPage(Bytes(page.begin(), page.begin() + 700), 140 * 2, {13}); },
         "anna/a000596.dat: 700 bytes, not 1820\nanna/a000596.dat: record 2: index 13 out of range "
         "0-12\n" +
             damaged},
        {"core dump", [&] { PutFileBytes("core", Bytes(10, 0)); },
         "core: a core dump, which may hold a password and notes: rm core\n"},
        {"numbered core dumps",
         [&] {
             PutFileBytes("core.4242", Bytes(10, 0));
             PutFileBytes("core.vorlix.17", Bytes(10, 0));
         },
         "core.4242: a core dump, which may hold a password and notes: rm core.4242\n"
         "core.vorlix.17: a core dump, which may hold a password and notes: rm core.vorlix.17\n"},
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
         "anna/a000696.dat: cannot be read: Is a directory\n"},
        {"user file readable by others", [&] { chmod("anna/a000596.dat", 0644); },
         "anna/a000596.dat: open to other users (mode 0644): chmod go= anna/a000596.dat\n"},
        {"user folder open to others", [&] { chmod("anna", 0755); },
         "anna: open to other users (mode 0755): chmod go= anna\n"},
        {"startup file readable by others", [&] { chmod(MAINFILE_NAME, 0640); },
         "vorlix.str: open to other users (mode 0640): chmod go= vorlix.str\n"},
        {"folder of no user", [&] { mkdir("carl", 0777); },
         "carl/: folder of no registered user\n"},
        {"conflict record cut short",
         [&] {
             PutFileBytes("anna/conflicts.rec", Bytes(143, 5));
             chmod("anna/conflicts.rec", 0600);
         },
         "anna/conflicts.rec: no conflict record: Invalid argument\n"},
        {"record of events cut short",
         [&] {
             PutFileBytes("anna/a000596.evt", {'V', 'X', 'E', 'V', 1, 30, 2});
             chmod("anna/a000596.evt", 0644);
         },
         "anna/a000596.evt: no record of events: entry 0: cut short\n"
         "anna/a000596.evt: open to other users (mode 0644): chmod go= anna/a000596.evt\n"},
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
                                  "anna/b000596.dat", "anna/a000596.txt", "anna/conflicts.rec",
                                  "anna/a000596.evt", "core", "core.4242", "core.vorlix.17"}) {
            remove(stray);
        }
        PutFileBytes(MAINFILE_NAME, list);
        PutFileBytes("anna/a000596.dat", page);
        chmod(MAINFILE_NAME, 0600);
        chmod("anna", 0700);
        chmod("anna/a000596.dat", 0600);
    }
}

} // namespace

/* A user file that exists but cannot be read, or is no whole page, is no
   empty day and no day of the notes that could be read: every command that
   reads notes says so and ends with 1, and import leaves it alone. */
TEST_F(AdminTest, UnreadableUserFileIsReportedAndLeftAlone)
{
    ASSERT_EQ(MakePlannerFolder(1), 0);
    const Bytes page = FileBytes("anna/a000596.dat");
    /* The page with the four bytes at offset set to value. */
    auto pageWith = [&](size_t offset, int32_t value) {
        Bytes b = page;
        for (int i = 0; i < 4; i++) {
            b[offset + i] = static_cast<unsigned char>(static_cast<uint32_t>(value) >> (8 * i));
        }
        return b;
    };
    struct Shape {
        const char* name;
        std::function<void()> make;
    };
    const Shape shapes[] = {
        {"a folder", [] { ASSERT_EQ(mkdir("anna/a000596.dat", 0700), 0); }},
        {"0 bytes", [&] { PutFileBytes("anna/a000596.dat", Bytes()); }},
        {"700 bytes",
         [&] { PutFileBytes("anna/a000596.dat", Bytes(page.begin(), page.begin() + 700)); }},
        {"index 99", [&] { PutFileBytes("anna/a000596.dat", pageWith(5 * 140, 99)); }},
        {"place out of range",
         [&] { PutFileBytes("anna/a000596.dat", pageWith(5 * 140 + 8, -7)); }},
    };
    PutText("../in.ics", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:19960105T110000\r\n"
                         "SUMMARY:Meeting\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    struct Case {
        const char* args;
        int code; /* search fails as grep: 2 */
        const char* err;
    } cases[] = {
        {"export anna --format text", 1,
         "vorlix-admin: cannot read anna/a000596.dat: its notes are not exported\n"},
        {"import anna ../in.ics", 1,
         "vorlix-admin: cannot read anna/a000596.dat: nothing imported into it\n"},
        {"agenda anna --from 1/4/96 --days 3", 1,
         "vorlix-admin: cannot read anna/a000596.dat: its notes are not shown\n"},
        {"search anna e", 2, "vorlix-admin: cannot read anna/a000596.dat: it is not searched\n"},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        std::filesystem::remove("anna/a000596.dat");
        shape.make();
        const auto before = Tree(".");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.args);
            Run run = Admin(c.args, AnnaPassword);
            EXPECT_EQ(run.code, c.code);
            EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
            EXPECT_EQ(Tree("."), before);
        }
        EXPECT_EQ(Admin("check").code, 1);
        std::filesystem::remove_all("anna/a000596.dat");
    }
}

TEST_F(AdminTest, ImportWritesBesideAPlannerRunningInTheFolder)
{
    ASSERT_EQ(MakePlannerFolder(1), 0);
    PutText("../in.ics", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:19960106T100000\r\n"
                         "SUMMARY:Meeting\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    // This process stands for the running planner: it holds the folder.
    ASSERT_EQ(TryLockPlannerFolder(), 1);
    Run run = Admin("import anna ../in.ics", AnnaPassword);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(Admin("export anna --format text", AnnaPassword).out.find("Meeting"),
              std::string::npos);
    // A change of password still waits for the planner to end.
    Run passwd = Admin("passwd anna", std::string(AnnaPassword) + "new\nnew\n");
    EXPECT_EQ(passwd.code, 1);
    EXPECT_NE(passwd.err.find("Vorlix to Do is running in this folder"), std::string::npos);
}

// One sync of a user at a time: a second one, beside a sync that holds the
// user's sync lock, changes nothing and says why before it asks any server.
TEST_F(AdminTest, SecondSyncOfAUserIsRefused)
{
    ASSERT_EQ(MakePlannerFolder(1), 0);
    int held = open("anna/caldav.lck", O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    Run refused = Admin("sync anna http://127.0.0.1:9/anna/planner/", AnnaPassword);
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, "vorlix-admin: another sync of anna is running in this folder\n");
    EXPECT_EQ(refused.out, "");
    struct stat info;
    EXPECT_NE(stat("anna/caldav.state", &info), 0);
    close(held);
    Run alone = Admin("sync anna http://127.0.0.1:9/anna/planner/", AnnaPassword);
    EXPECT_EQ(alone.err.find("another sync"), std::string::npos) << alone.err;
    Run check = Admin("check");
    EXPECT_EQ(check.out, "");
    EXPECT_EQ(check.code, 0);
}

// A damaged configuration of the sync is refused before any server is
// asked: only --reset with the calendar's URL starts again without it.
TEST_F(AdminTest, DamagedSyncConfigurationIsRefused)
{
    ASSERT_EQ(MakePlannerFolder(1), 0);
    PutText("anna/caldav.conf", "vorlix-admin sync configuration 1\nurl\thttp://127.0.0.1:9/\n");
    const std::string refused = "vorlix-admin: cannot read anna/caldav.conf: it is cut short: its "
                                "end line is missing; --reset with the calendar's URL and options "
                                "starts the sync again\n";
    for (const char* args : {"sync anna", "sync anna --reset", "sync anna http://127.0.0.1:9/"}) {
        SCOPED_TRACE(args);
        Run run = Admin(args, AnnaPassword);
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.err, refused);
        EXPECT_EQ(run.out, "");
    }
    Run reset = Admin("sync anna http://127.0.0.1:9/ --reset", AnnaPassword);
    EXPECT_EQ(reset.code, 1);
    EXPECT_NE(reset.err.find("run it again"), std::string::npos) << reset.err;
    EXPECT_EQ(reset.err.find("caldav.conf"), std::string::npos) << reset.err;
    EXPECT_EQ(reset.out, "");
}
