// SPDX-License-Identifier: GPL-3.0-or-later
// The planner end to end on the headless backend. Each test runs the real
// program (VorlixMain) in a scratch planner folder and acts only as a user
// does: it types into fields, presses buttons, clicks, chooses menu items
// and answers message boxes; then it checks what the user sees and what
// landed on disk.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "calendar/calendar.h"
#include "daypage/slots.h"
#include "pm/core/driver.h"
#include "pm/headless/headless.h"
#include "shell/mainwnd.h"
#include "file_call_counts.h"
#include "shell/resources/resources.h"
#include "state/ids.h"
#include "state/state.h"
#include "storage/pages/files.h"
#include "storage/folderlock.h"
#include "storage/userfile.h"
#include "storage/userlist.h"

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

namespace {

/* Click heights of the rows: slot i is clicked in the middle of its row. */
LONG RowY(int slot)
{
    return 20 * slot + 10;
}

class PlannerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        ForgetNewId();
        folder = fs::temp_directory_path() /
                 ("vorlix-planner-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::current_path(folder);
        std::ofstream(MAINFILE_NAME, std::ios::binary)
            << std::string(MAINFILE_SIZE, static_cast<char>(MainFileAddend));
        // The help library sits in the planner folder as the run command
        // puts it there.
        fs::copy_file(fs::path(VORLIX_SOURCE_DIR) / "shell/resources/VORLIX.HLP", "VORLIX.HLP");
        HeadlessReset();
        Changed = 0;
        steps.clear();
    }

    void TearDown() override
    {
        fs::current_path(fs::temp_directory_path());
        fs::remove_all(folder);
    }

public:
    /* The user's actions, one per wait of the program for input. */
    void Then(std::function<void()> step) { steps.push_back(std::move(step)); }

    /* How a run ends: the user has done every step and leaves the planner
       waiting for more, or the planner ends by itself after the last step
       (Quit, a close request) and never waits again. */
    enum class Ends { StillWaiting, ByItself };

    /* Runs the program through every step. A run that leaves a step
       undone, or ends otherwise than expected, fails: a check inside a
       step that never ran proves nothing. */
    int Run(Ends expected = Ends::StillWaiting)
    {
        bool waitedAfterLastStep = false;
        HeadlessSetScript([this, &waitedAfterLastStep]() {
            if (steps.empty()) {
                waitedAfterLastStep = true;
                return false;
            }
            std::function<void()> step = std::move(steps.front());
            steps.pop_front();
            step();
            return true;
        });
        int code = VorlixMain();
        HeadlessSetScript(nullptr);
        EXPECT_TRUE(steps.empty()) << steps.size() << " steps were never taken";
        if (expected == Ends::StillWaiting) {
            EXPECT_TRUE(waitedAfterLastStep) << "the planner ended before the user was done";
        } else {
            EXPECT_FALSE(waitedAfterLastStep) << "the planner still waited for input at the end";
        }
        steps.clear();
        return code;
    }

    /* What the user does. */
    static void Type(ULONG field, const char* text)
    {
        ASSERT_TRUE(HeadlessType(HeadlessActiveDialog(), field, text));
    }
    static void Press(ULONG button) { ASSERT_TRUE(HeadlessPress(HeadlessActiveDialog(), button)); }
    static void Menu(USHORT command) { ASSERT_TRUE(HeadlessMenu(hwndFrame, command)); }
    static void Click(int slot) { ASSERT_TRUE(HeadlessClick2(hwndClient, 100, RowY(slot))); }
    /* The keyboard's row moves onto a slot's row, as Up and Down take it
       there in a window or a terminal. */
    static void FocusOn(int slot)
    {
        ASSERT_TRUE(PmSetFocusRow(hwndClient, slot));
        PmPage page;
        const int row = PmQueryFocusRow(hwndClient, &page);
        ASSERT_EQ(row, slot);
        ASSERT_LE(page.rows[row].yBottom, RowY(slot));
        ASSERT_GT(page.rows[row].yTop, RowY(slot));
    }
    static void Key(USHORT fs, USHORT key) { ASSERT_TRUE(HeadlessKey(hwndClient, fs, key)); }

    /* Logs on; a new ID is registered with the password typed twice. */
    void LogOn(const char* id, const char* password)
    {
        Then([=]() {
            Type(IDC_USERID, id);
            Type(IDC_PASSWORD, password);
            Press(DID_OK);
        });
        Then([=]() {
            const Strings shown = HeadlessMessageTexts();
            if (!shown.empty() && shown.back() == AskAgain) {
                Type(IDC_PASSWORD, password);
                Press(DID_OK);
            }
        });
    }
    static constexpr const char* AskAgain = "New user: type the same password again!";
    /* The notices shown, but for those that ask a new user for the
       password again. */
    static Strings Notices()
    {
        Strings shown = HeadlessMessageTexts();
        std::erase(shown, AskAgain);
        return shown;
    }
    void EnterNote(int slot, const char* text)
    {
        Then([=]() { Click(slot); });
        Then([=]() {
            Type(IDC_NOTETEXT, text);
            Press(DID_OK);
        });
    }
    void GoTo(const char* date)
    {
        Then([]() { Menu(IDM_GOTODATE); });
        Then([=]() {
            Type(IDC_DATETEXT, date);
            Press(DID_OK);
        });
    }
    void Choose(USHORT command)
    {
        Then([=]() { Menu(command); });
    }
    void Press(USHORT fs, USHORT key)
    {
        Then([=]() { Key(fs, key); });
    }
    void Delete(int slot)
    {
        Then([=]() {
            FocusOn(slot);
            Key(AF_VIRTUALKEY, VK_DELETE);
        });
    }
    void Check(std::function<void()> check) { Then(std::move(check)); }

    /* What the user sees. */
    static std::vector<PmDisplayItem> Texts(LONG color)
    {
        std::vector<PmDisplayItem> texts;
        for (const PmDisplayItem& item : HeadlessDisplayList(hwndClient)) {
            if (item.op == PmDisplayItem::TEXT && item.color == color && !item.text.empty()) {
                texts.push_back(item);
            }
        }
        return texts;
    }
    static std::string Heading()
    {
        std::vector<PmDisplayItem> green = Texts(CLR_GREEN);
        return green.empty() ? "" : green.back().text;
    }
    /* The notes on the page, bottom row first, as "slot:text". */
    static std::vector<std::string> Notes()
    {
        std::vector<std::string> notes;
        for (const PmDisplayItem& item : Texts(CLR_BLACK)) {
            notes.push_back(std::to_string((item.from.y - 5) / 20) + ":" + item.text);
        }
        return notes;
    }
    static std::string Title() { return PmQueryWindow(hwndFrame)->text; }
    static bool LoggedOut()
    {
        return UserID == nullptr && Password == nullptr && FileName == nullptr;
    }

    fs::path folder;
    std::deque<std::function<void()>> steps;
};

TEST_F(PlannerTest, StartsWithTheLogonDialogOverAnEmptyPageOfToday)
{
    Check([]() {
        HWND dialog = HeadlessActiveDialog();
        ASSERT_NE(dialog, NULLHANDLE);
        EXPECT_EQ(PmQueryWindow(dialog)->id, ULONG(IDD_LOGON));
        EXPECT_TRUE(LoggedOut());
        EXPECT_EQ(Changed, 0);
        EXPECT_TRUE(Notes().empty());
        time_t now = time(nullptr);
        struct tm today;
        gmtime_r(&now, &today);
        char* expected = ConvertDate(today.tm_mon, today.tm_mday, today.tm_year % 100);
        EXPECT_EQ(Heading(), expected);
        free(expected);
        EXPECT_TRUE(Notices().empty());
    });
    EXPECT_EQ(Run(), 0);
}

TEST_F(PlannerTest, CancelledLogonLeavesThePlannerLoggedOutAndTakesNoNote)
{
    Check([]() { EXPECT_EQ(Title(), "Vorlix to Do"); });
    Then([]() { Press(DID_CANCEL); });
    Check([]() { EXPECT_EQ(Title(), "Vorlix to Do \xe2\x80\x93 not logged on"); });
    Choose(IDM_SAVE);
    // A note typed now could never be kept: the row's dialog does not open.
    Then([]() { Click(10); });
    Check([]() {
        EXPECT_EQ(HeadlessActiveDialog(), NULLHANDLE);
        EXPECT_EQ(Changed, 0);
    });
    Choose(IDM_NEXTDAY);
    Check([]() {
        EXPECT_TRUE(LoggedOut());
        EXPECT_EQ(Notices(), Strings(2, "Not logged in! Information NOT saved!"));
        EXPECT_TRUE(Notes().empty());
        EXPECT_EQ(Changed, 0);
    });
    Choose(IDM_NEW);
    Check([]() { EXPECT_EQ(Title(), "Vorlix to Do"); });
    LogOn("anna", "pw");
    Check([]() { EXPECT_EQ(Title(), "Vorlix to Do"); });
    EXPECT_EQ(Run(), 0);
    // Nobody logged on before anna, so only her folder was made.
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
        EXPECT_TRUE(!entry.is_directory() || entry.path().filename() == "anna") << entry.path();
    }
}

TEST_F(PlannerTest, NextDaySavesTheNoteToThePreviousDayAndPreviousDayShowsIt)
{
    LogOn("anna", "secret");
    GoTo("7/4/05");
    EnterNote(10, "Dentist at ten");
    Check([]() {
        EXPECT_EQ(Heading(), "MONDAY JULY 4, 2005");
        EXPECT_EQ(Notes(), Strings{"10:Dentist at ten"});
        EXPECT_EQ(Changed, 1);
    });
    Choose(IDM_NEXTDAY);
    Check([]() {
        EXPECT_EQ(Heading(), "TUESDAY JULY 5, 2005");
        EXPECT_TRUE(Notes().empty());
        EXPECT_EQ(Changed, 0);
        EXPECT_STREQ(FileName, "anna/a060505.dat");
    });
    Choose(IDM_PREVDAY);
    Check([]() {
        EXPECT_EQ(Heading(), "MONDAY JULY 4, 2005");
        EXPECT_EQ(Notes(), Strings{"10:Dentist at ten"});
        EXPECT_EQ(Notices(), Strings{"New User Added!"});
    });
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(fs::file_size("anna/a060405.dat"), uintmax_t(USERFILE_SIZE));
    EXPECT_FALSE(fs::exists("anna/a060505.dat"));
}

/* From the logon on, the user's folder is opened once: an unchanged day
   step opens no folder and reads the new page with its open, one read,
   the status that tells it holds no more than a page, and its close. (A
   look for the page it left, which its watch of the folder may make after
   the save, finds no file and costs the open alone.) */
TEST_F(PlannerTest, ADayStepReadsThePageWithFourFileCalls)
{
    LogOn("anna", "secret");
    GoTo("7/4/05");
    EnterNote(10, "Dentist at ten");
    Choose(IDM_NEXTDAY);
    Check(CountFileCalls);
    Choose(IDM_PREVDAY);
    Check([]() {
        FileCalls = Real;
        EXPECT_EQ(Notes(), Strings{"10:Dentist at ten"});
        EXPECT_EQ(Counted.folders, 0);
        EXPECT_EQ(Counted.files, 1);
        EXPECT_EQ(Counted.read, 1);
        EXPECT_EQ(Counted.close, 1);
        EXPECT_EQ(Counted.fstat, 1);
    });
    EXPECT_EQ(Run(), 0);
}

TEST_F(PlannerTest, GotoDateSavesAChangedPageWhateverTheDialogAnswers)
{
    struct Case {
        const char* name;
        std::function<void(PlannerTest*)> leave;
        const char* heading;
        Strings notices;
    } cases[] = {
        {"Change",
         [](PlannerTest* t) { t->GoTo("12/31/99"); },
         "FRIDAY DECEMBER 31, 1999",
         {"New User Added!"}},
        {"Cancel",
         [](PlannerTest* t) {
             t->Choose(IDM_GOTODATE);
             t->Then([]() { Press(DID_CANCEL); });
         },
         "MONDAY JULY 4, 2005",
         {"New User Added!"}},
        {"Rejected",
         [](PlannerTest* t) {
             t->GoTo("2/30/96");
             t->Then([]() { Press(DID_CANCEL); });
         },
         "MONDAY JULY 4, 2005",
         {"New User Added!", "Error in Date format!  MM/DD/YY"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        LogOn("anna", "pw");
        GoTo("7/4/05");
        EnterNote(3, "kept");
        c.leave(this);
        Check([&c]() {
            EXPECT_EQ(Heading(), c.heading);
            EXPECT_EQ(Changed, 0);
            EXPECT_EQ(Notices(), c.notices);
        });
        Choose(IDM_NEW);
        LogOn("anna", "pw");
        GoTo("7/4/05");
        Check([]() { EXPECT_EQ(Notes(), Strings{"3:kept"}); });
        EXPECT_EQ(Run(), 0);
        EXPECT_TRUE(fs::exists("anna/a060405.dat"));
        TearDown();
    }
}

/* After the notice the dialog is still there with the text typed, all of
   it selected: what is typed next replaces it. */
TEST_F(PlannerTest, GotoDateKeepsARejectedDateSelected)
{
    LogOn("anna", "pw");
    GoTo("2/30/96");
    Check([]() {
        EXPECT_EQ(Notices(), (Strings{"New User Added!", "Error in Date format!  MM/DD/YY"}));
        HWND dialog = HeadlessActiveDialog();
        ASSERT_NE(dialog, NULLHANDLE);
        EXPECT_EQ(PmQueryWindow(dialog)->id, ULONG(IDD_CHANGEDATE));
        const PmWindow* field = PmQueryWindow(WinWindowFromID(dialog, IDC_DATETEXT));
        EXPECT_EQ(field->text, "2/30/96");
        EXPECT_EQ(field->selFirst, 0u);
        EXPECT_EQ(field->selLast, 7u);
        Type(IDC_DATETEXT, "2/29/96");
        EXPECT_EQ(field->selLast, 0u);
        Press(DID_OK);
    });
    Check([]() {
        EXPECT_EQ(HeadlessActiveDialog(), NULLHANDLE);
        EXPECT_EQ(Heading(), "THURSDAY FEBRUARY 29, 1996");
    });
    EXPECT_EQ(Run(), 0);
}

/* The note dialog names the row its note goes to and the day, whichever
   row is clicked and whatever day is shown. */
TEST_F(PlannerTest, TheNoteDialogNamesItsHourAndDay)
{
    const struct {
        int slot;
        const char* date;
        const char* caption;
    } cases[] = {
        {12, "12/24/26", "8:00A, Thursday December 24, 2026"},
        {10, "12/24/26", "10:00A, Thursday December 24, 2026"},
        {0, "1/1/95", "8:00P, Sunday January 1, 1995"},
    };
    LogOn("anna", "pw");
    for (const auto& c : cases) {
        GoTo(c.date);
        Then([&c]() { Click(c.slot); });
        Check([&c]() {
            HWND dialog = HeadlessActiveDialog();
            ASSERT_NE(dialog, NULLHANDLE);
            EXPECT_EQ(PmQueryWindow(WinWindowFromID(dialog, IDC_NOTEHOUR))->text, c.caption);
            Press(DID_CANCEL);
        });
    }
    EXPECT_EQ(Run(), 0);
}

TEST_F(PlannerTest, NewAsksToSaveAChangedPageAndLogsOff)
{
    for (ULONG answer : {ULONG(MBID_YES), ULONG(MBID_NO)}) {
        SCOPED_TRACE(answer);
        SetUp();
        LogOn("anna", "pw");
        GoTo("1/5/96");
        EnterNote(12, "Breakfast");
        Then([answer]() {
            HeadlessQueueAnswer(answer);
            Menu(IDM_NEW);
        });
        Check([]() {
            EXPECT_EQ(Notices(), (Strings{"New User Added!",
                                          "Do you want to save the current planner to file?"}));
            EXPECT_EQ(HeadlessMessageBoxes().back().style, ULONG(MB_YESNO));
            for (const HeadlessMessageBox& box : HeadlessMessageBoxes()) {
                EXPECT_EQ(box.owner, hwndClient) << box.text;
            }
            EXPECT_TRUE(LoggedOut());
            EXPECT_TRUE(Notes().empty());
            ASSERT_NE(HeadlessActiveDialog(), NULLHANDLE);
            EXPECT_EQ(PmQueryWindow(HeadlessActiveDialog())->id, ULONG(IDD_LOGON));
        });
        EXPECT_EQ(Run(), 0);
        EXPECT_EQ(fs::exists("anna/a000596.dat"), answer == MBID_YES);
        TearDown();
    }
}

TEST_F(PlannerTest, NewWithoutChangesAsksNothing)
{
    LogOn("anna", "pw");
    Choose(IDM_LOAD);
    Check([]() {
        EXPECT_EQ(Notices(), Strings{"New User Added!"});
        EXPECT_TRUE(LoggedOut());
    });
    EXPECT_EQ(Run(), 0);
}

TEST_F(PlannerTest, QuitAsksThenWritesTheStartupFileAndEndsWithZero)
{
    LogOn("anna", "pw");
    EnterNote(5, "Call Bob");
    Then([]() {
        HeadlessQueueAnswer(MBID_YES);
        Menu(IDM_QUIT);
    });
    std::string before = std::string(MAINFILE_SIZE, static_cast<char>(MainFileAddend));
    EXPECT_EQ(Run(Ends::ByItself), 0);
    EXPECT_EQ(Notices(),
              (Strings{"New User Added!", "Do you want to save the current planner to file?"}));
    std::ifstream in(MAINFILE_NAME, std::ios::binary);
    std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(after.size(), size_t(MAINFILE_SIZE));
    EXPECT_NE(after, before);
    const std::string anna = {char('a' + MainFileAddend), char('n' + MainFileAddend),
                              char('n' + MainFileAddend), char('a' + MainFileAddend)};
    EXPECT_EQ(after.substr(0, 4), anna);
    EXPECT_EQ(after.find("pw"), std::string::npos);
    EXPECT_EQ(fs::file_size(FileName == nullptr ? fs::path("missing") : fs::path(FileName)),
              uintmax_t(USERFILE_SIZE));
}

/* A close request of the main window goes the way of Quit. */
TEST_F(PlannerTest, CloseRequestAsksLikeQuitAndEndsWithZero)
{
    for (ULONG answer : {ULONG(MBID_YES), ULONG(MBID_NO)}) {
        SCOPED_TRACE(answer);
        SetUp();
        LogOn("anna", "pw");
        GoTo("1/5/96");
        EnterNote(5, "Call Bob");
        Then([answer]() {
            HeadlessQueueAnswer(answer);
            ASSERT_TRUE(HeadlessClose(hwndFrame));
        });
        EXPECT_EQ(Run(Ends::ByItself), 0);
        EXPECT_EQ(Notices(),
                  (Strings{"New User Added!", "Do you want to save the current planner to file?"}));
        EXPECT_EQ(fs::exists("anna/a000596.dat"), answer == MBID_YES);
        EXPECT_EQ(hwndFrame, NULLHANDLE);
        TearDown();
    }
}

/* A registration is on disk as soon as the logon check made it, whatever
   way the run ends afterwards; here the planner is killed outright. */
TEST_F(PlannerTest, RegistrationOutlivesAKilledPlanner)
{
    LogOn("anna", "pw");
    Check([]() {
        EXPECT_EQ(Notices(), Strings{"New User Added!"});
        kill(getpid(), SIGKILL);
    });
    EXPECT_EXIT(Run(), ::testing::KilledBySignal(SIGKILL), "");
    ASSERT_EQ(ReadMainFile(), FILEIO_OK);
    EXPECT_EQ(FindIdEntry("anna"), 0);
    EXPECT_EQ(std::string(IdList[0].id, 4), "anna");
}

/* A signal that ends the session saves the changed page to its own day
   and the user list, without a question, and ends with 128 + its number. */
TEST_F(PlannerTest, SignalSavesTheChangedPageWithoutAskingAndEnds)
{
    for (int signo : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signo);
        SetUp();
        LogOn("anna", "pw");
        GoTo("1/5/96");
        EnterNote(5, "Call Bob");
        Then([signo]() { raise(signo); });
        EXPECT_EXIT(
            {
                Run();
                exit(2);
            },
            ::testing::ExitedWithCode(128 + signo), "");
        EXPECT_TRUE(fs::exists("anna/a000596.dat"));
        ClearData();
        UserID = AllocUserField("anna");
        Password = AllocUserField("pw");
        struct tm day = {};
        day.tm_mon = 0;
        day.tm_mday = 5;
        day.tm_year = 96;
        ltime = &day;
        Is2000 = 0;
        LoadUserFile();
        EXPECT_STREQ(DataLine[5].text, "Call Bob");
        FreeUserField(&UserID);
        FreeUserField(&Password);
        free(FileName);
        FileName = nullptr;
        ltime = nullptr;
        TearDown();
    }
}

/* When no input can come any more the loop ends after the same save. */
TEST_F(PlannerTest, EndOfInputSavesTheChangedPageWithoutAsking)
{
    LogOn("anna", "pw");
    GoTo("1/5/96");
    EnterNote(5, "Call Bob");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Notices(), Strings{"New User Added!"});
    EXPECT_EQ(fs::file_size("anna/a000596.dat"), uintmax_t(USERFILE_SIZE));
    EXPECT_EQ(Changed, 0);
}

/* A user file that exists but cannot be read is shown as such, and no way
   of leaving the page writes over it. */
TEST_F(PlannerTest, UnreadableUserFileIsNeverWrittenOver)
{
    struct Case {
        const char* name;
        std::function<void(PlannerTest*)> leave;
        long notices; /* of the unreadable file, shown in boxes */
        Ends ends = Ends::StillWaiting;
    } cases[] = {
        {"Save", [](PlannerTest* t) { t->Choose(IDM_SAVE); }, 2},
        {"Next Day", [](PlannerTest* t) { t->Choose(IDM_NEXTDAY); }, 2},
        {"Go to date", [](PlannerTest* t) { t->GoTo("1/6/96"); }, 2},
        {"Quit",
         [](PlannerTest* t) {
             t->Then([]() {
                 HeadlessQueueAnswer(MBID_YES);
                 Menu(IDM_QUIT);
             });
         },
         2, Ends::ByItself},
        /* At the end of the session nobody can see a box: the notice goes
           to standard error. */
        {"end of input", [](PlannerTest*) {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        fs::create_directory("anna");
        fs::create_directory("anna/a000596.dat");
        LogOn("anna", "pw");
        GoTo("1/5/96");
        EnterNote(5, "Call Bob");
        c.leave(this);
        EXPECT_EQ(Run(c.ends), 0);
        Strings texts = Notices();
        EXPECT_EQ(std::count(texts.begin(), texts.end(), UserFileUnreadable), c.notices)
            << testing::PrintToString(texts);
        EXPECT_TRUE(fs::is_directory("anna/a000596.dat"));
        TearDown();
    }
}

/* A save that fails, here because the user folder was moved away, leaves
   the page on screen, changed, on its day, with the notice of why; no way
   of leaving the page goes on past it, and once the folder is back the
   page is saved. */
TEST_F(PlannerTest, AFailedSaveKeepsThePageOnItsDayAndThePlannerRunning)
{
    struct Case {
        const char* name;
        std::function<void()> leave;
    };
    const Case cases[] = {
        {"Save", []() { Menu(IDM_SAVE); }},
        {"Next Day", []() { Menu(IDM_NEXTDAY); }},
        {"Today", []() { Menu(IDM_TODAY); }},
        {"Next Year", []() { Menu(IDM_NEXTYEAR); }},
        {"New",
         []() {
             HeadlessQueueAnswer(MBID_YES);
             Menu(IDM_NEW);
         }},
        {"Quit",
         []() {
             HeadlessQueueAnswer(MBID_YES);
             Menu(IDM_QUIT);
         }},
        {"close request",
         []() {
             HeadlessQueueAnswer(MBID_YES);
             ASSERT_TRUE(HeadlessClose(hwndFrame));
         }},
    };
    const std::string notice = "Error in Saving User File: the folder anna is gone. The page "
                               "stays as it is: put it back or make it again, then save again.";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        LogOn("anna", "pw");
        GoTo("1/5/96");
        EnterNote(5, "Call Bob");
        static std::string heading;
        Then([&c]() {
            heading = Heading();
            fs::rename("anna", "anna.away");
            HeadlessClearMessageBoxes();
            c.leave();
        });
        Check([&notice]() {
            EXPECT_EQ(Notices().back(), notice);
            EXPECT_EQ(Heading(), heading);
            EXPECT_EQ(Notes(), Strings{"5:Call Bob"});
            EXPECT_EQ(Changed, 1);
            EXPECT_FALSE(LoggedOut());
            EXPECT_NE(hwndFrame, NULLHANDLE);
            fs::rename("anna.away", "anna");
        });
        Choose(IDM_SAVE);
        Check([]() { EXPECT_EQ(Changed, 0); });
        EXPECT_EQ(Run(), 0);
        EXPECT_EQ(fs::file_size("anna/a000596.dat"), uintmax_t(USERFILE_SIZE));
        TearDown();
    }
}

/* The password typed into the logon dialog is gone once the dialog is. */
TEST_F(PlannerTest, PasswordFieldIsWipedWhenTheLogonDialogIsDismissed)
{
    static HWND field;
    for (USHORT button : {USHORT(DID_OK), USHORT(DID_CANCEL)}) {
        SCOPED_TRACE(button);
        SetUp();
        Then([button]() {
            field = WinWindowFromID(HeadlessActiveDialog(), IDC_PASSWORD);
            Type(IDC_USERID, "anna");
            Type(IDC_PASSWORD, "secret");
            ASSERT_EQ(PmQueryWindow(field)->text, "secret");
            Press(button);
        });
        // A new ID's dialog comes back for the password again: the one
        // dismissed is then destroyed.
        Check([]() {
            const PmWindow* kept = PmQueryWindow(field);
            EXPECT_TRUE(kept == nullptr || kept->text.empty());
        });
        EXPECT_EQ(Run(), 0);
        TearDown();
    }
}

TEST_F(PlannerTest, TheEndReleasesTheHelpInstanceOnceAndBeforeTheFrame)
{
    struct Case {
        const char* name;
        std::function<void()> end;
    } cases[] = {
        {"Quit", []() { Menu(IDM_QUIT); }},
        {"close request", []() { ASSERT_TRUE(HeadlessClose(hwndFrame)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        HWND help = NULLHANDLE;
        HWND frame = NULLHANDLE;
        Then([&]() {
            Press(DID_CANCEL);
            help = hwndHelpInstance;
            frame = hwndFrame;
        });
        Then(c.end);
        EXPECT_EQ(Run(Ends::ByItself), 0);
        ASSERT_NE(help, NULLHANDLE);
        const std::vector<HWND>& ended = HeadlessEnded();
        EXPECT_EQ(std::count(ended.begin(), ended.end(), help), 1);
        EXPECT_EQ(std::count(ended.begin(), ended.end(), frame), 1);
        EXPECT_LT(std::find(ended.begin(), ended.end(), help),
                  std::find(ended.begin(), ended.end(), frame));
        TearDown();
    }
}

/* A refusal opens the logon dialog again with the ID typed and the
   password field empty; Cancel there leaves nobody logged on, and the
   right password logs on. */
TEST_F(PlannerTest, RefusedLogonAsksAgainWithTheIdKept)
{
    for (const char* then : {"Cancel", "right password"}) {
        SCOPED_TRACE(then);
        SetUp();
        LogOn("anna", "right");
        Choose(IDM_NEW);
        LogOn("anna", "wrong");
        Check([]() {
            EXPECT_TRUE(LoggedOut());
            HWND dialog = HeadlessActiveDialog();
            ASSERT_NE(dialog, NULLHANDLE);
            EXPECT_EQ(PmQueryWindow(dialog)->id, ULONG(IDD_LOGON));
            const PmWindow* id = PmQueryWindow(WinWindowFromID(dialog, IDC_USERID));
            EXPECT_EQ(id->text, "anna");
            // The password is typed again: the ID is neither selected nor
            // has the keyboard.
            EXPECT_EQ(id->selLast, 0u);
            EXPECT_EQ(PmQueryWindow(dialog)->focus, WinWindowFromID(dialog, IDC_PASSWORD));
            EXPECT_EQ(PmQueryWindow(WinWindowFromID(dialog, IDC_PASSWORD))->text, "");
            EXPECT_EQ(Notices(), (Strings{"New User Added!", "Password not valid!"}));
        });
        if (std::string(then) == "Cancel") {
            Then([]() { Press(DID_CANCEL); });
            Choose(IDM_SAVE);
            Choose(IDM_NEXTDAY);
            Then([]() { Click(10); });
            Check([]() {
                EXPECT_TRUE(LoggedOut());
                EXPECT_EQ(Title(), "Vorlix to Do \xe2\x80\x93 not logged on");
                EXPECT_EQ(HeadlessActiveDialog(), NULLHANDLE);
                EXPECT_EQ(Notices(), (Strings{"New User Added!", "Password not valid!",
                                              "Not logged in! Information NOT saved!",
                                              "Not logged in! Information NOT saved!"}));
            });
        } else {
            Then([]() {
                Type(IDC_PASSWORD, "right");
                Press(DID_OK);
            });
            Check([]() {
                EXPECT_STREQ(UserID, "anna");
                EXPECT_EQ(Title(), "Vorlix to Do");
                EXPECT_EQ(Notices().back(), "Access granted!");
            });
        }
        EXPECT_EQ(Run(), 0);
        TearDown();
    }
}

TEST_F(PlannerTest, KnownUserSeesTheSavedNotesAgain)
{
    LogOn("anna", "pw");
    GoTo("6/15/00");
    EnterNote(0, "Concert");
    Choose(IDM_SAVE);
    Choose(IDM_NEW);
    LogOn("anna", "pw");
    Check([]() {
        EXPECT_EQ(Notices(), (Strings{"New User Added!", "Access granted!"}));
        EXPECT_EQ(Notes(), Strings{"0:Concert"});
        EXPECT_EQ(Heading(), "THURSDAY JUNE 15, 2000");
    });
    EXPECT_EQ(Run(), 0);
}

TEST_F(PlannerTest, DateStepRefusedAtTheEndOfTheWindowSavesAndReloadsTheSameDay)
{
    LogOn("anna", "pw");
    GoTo("12/31/94");
    EnterNote(7, "Last day");
    Choose(IDM_NEXTDAY);
    Check([]() {
        EXPECT_EQ(Notices(), (Strings{"New User Added!", "Year Not Available!"}));
        EXPECT_EQ(Heading(), "FRIDAY DECEMBER 31, 2094");
        EXPECT_EQ(Notes(), Strings{"7:Last day"});
        EXPECT_EQ(Changed, 0);
    });
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(fs::exists("anna/a113194.dat"));
}

TEST_F(PlannerTest, DeleteClearsTheFocusRowsNoteAndTheChangeIsSaved)
{
    LogOn("anna", "pw");
    GoTo("7/4/05");
    EnterNote(10, "Dentist at ten");
    EnterNote(3, "Call home");
    Press(AF_CHAR | AF_CONTROL, 'S');
    Check([]() {
        EXPECT_EQ(Changed, 0);
        EXPECT_EQ(Notes(), (Strings{"3:Call home", "10:Dentist at ten"}));
    });
    Delete(10);
    Check([]() {
        EXPECT_EQ(Notes(), Strings{"3:Call home"});
        EXPECT_EQ(Changed, 1);
        EXPECT_EQ(DataLine[10].ptl.y, EMPTY_POS);
    });
    // The cleared row goes to the day's file with the next page turn.
    Choose(IDM_NEXTDAY);
    Choose(IDM_PREVDAY);
    Check([]() {
        EXPECT_EQ(Heading(), "MONDAY JULY 4, 2005");
        EXPECT_EQ(Notes(), Strings{"3:Call home"});
        EXPECT_EQ(Changed, 0);
    });
    // Delete on a row without a note changes nothing.
    Delete(5);
    Check([]() {
        EXPECT_EQ(Changed, 0);
        EXPECT_EQ(Notes(), Strings{"3:Call home"});
    });
    EXPECT_EQ(Run(), 0);
}

TEST_F(PlannerTest, CtrlZBringsBackWhatTheLastDeleteOrNoteEntryReplacedOnThisPage)
{
    struct Case {
        const char* name;
        std::function<void(PlannerTest*)> replace;
        Strings afterUndo;
    } cases[] = {
        {"Delete", [](PlannerTest* t) { t->Delete(10); }, Strings{"10:Dentist"}},
        {"a new note over the old", [](PlannerTest* t) { t->EnterNote(10, "Dentist moved to 11"); },
         Strings{"10:Dentist"}},
        {"a note on an empty row", [](PlannerTest* t) { t->EnterNote(4, "Gym"); },
         Strings{"10:Dentist"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessReset();
        Changed = 0;
        fs::remove_all("anna");
        LogOn("anna", "pw");
        EnterNote(10, "Dentist");
        Choose(IDM_SAVE);
        c.replace(this);
        Press(AF_CHAR | AF_CONTROL, 'Z');
        Check([&]() {
            EXPECT_EQ(Notes(), c.afterUndo);
            EXPECT_EQ(Changed, 1);
        });
        // Only the last replacement comes back, and only once.
        Press(AF_CHAR | AF_CONTROL, 'Z');
        Check([&]() { EXPECT_EQ(Notes(), c.afterUndo); });
        EXPECT_EQ(Run(), 0);
    }
}

/* Ctrl+Z reaches back over page turns to the last Delete: it turns to
   that page and brings the note back there. */
TEST_F(PlannerTest, CtrlZReachesBackOverAPageTurn)
{
    LogOn("anna", "pw");
    GoTo("7/4/05");
    EnterNote(10, "Dentist");
    Delete(10);
    Choose(IDM_NEXTDAY);
    Choose(IDM_NEXTDAY);
    Press(AF_CHAR | AF_CONTROL, 'Z');
    Check([]() {
        EXPECT_EQ(Heading(), "MONDAY JULY 4, 2005");
        EXPECT_EQ(Notes(), Strings{"10:Dentist"});
        EXPECT_EQ(Changed, 1);
    });
    // Once: a second Ctrl+Z has nothing left to bring back.
    Choose(IDM_SAVE);
    Press(AF_CHAR | AF_CONTROL, 'Z');
    Check([]() {
        EXPECT_EQ(Notes(), Strings{"10:Dentist"});
        EXPECT_EQ(Changed, 0);
    });
    // Logging off forgets it.
    Delete(10);
    Choose(IDM_SAVE);
    Choose(IDM_NEW);
    LogOn("anna", "pw");
    Press(AF_CHAR | AF_CONTROL, 'Z');
    Check([]() {
        EXPECT_TRUE(Notes().empty());
        EXPECT_EQ(Changed, 0);
    });
    EXPECT_EQ(Run(), 0);
}

TEST_F(PlannerTest, CtrlSSavesAsTheSaveCommandDoes)
{
    Then([]() { Press(DID_CANCEL); });
    Press(AF_CHAR | AF_CONTROL, 'S');
    Check([]() { EXPECT_EQ(Notices(), Strings{"Not logged in! Information NOT saved!"}); });
    Choose(IDM_NEW);
    LogOn("anna", "pw");
    GoTo("7/4/05");
    EnterNote(10, "Dentist");
    Press(AF_CHAR | AF_CONTROL, 's');
    Check([]() { EXPECT_EQ(Changed, 0); });
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(fs::file_size("anna/a060405.dat"), uintmax_t(USERFILE_SIZE));
}

/* Every key a menu item names after its tab is the key of its command in
   the accelerator table, and the keys of the table that have a menu item
   are named there. */
TEST(PlannerResources, MenuItemsShowTheirKeysFromTheAcceleratorTable)
{
    struct KeyName {
        USHORT fs, key;
        const char* name;
    } names[] = {
        {AF_CHAR | AF_CONTROL, 'Q', "Ctrl+Q"},     {AF_CHAR | AF_CONTROL, 'S', "Ctrl+S"},
        {AF_VIRTUALKEY, VK_PAGEDOWN, "Page Down"}, {AF_VIRTUALKEY, VK_PAGEUP, "Page Up"},
        {AF_VIRTUALKEY, VK_HOME, "Home"},
    };
    std::map<USHORT, std::string> shown;
    std::function<void(const MENUTEMPLATE*)> walk = [&](const MENUTEMPLATE* menu) {
        for (USHORT i = 0; i < menu->count; i++) {
            const MENUITEMTEMPLATE& item = menu->items[i];
            if (item.submenu) {
                walk(item.submenu);
            } else if (item.text && strchr(item.text, '\t')) {
                shown[item.id] = strchr(item.text, '\t') + 1;
            }
        }
    };
    walk(&VorlixMenu);
    std::map<USHORT, std::string> expected;
    for (USHORT i = 0; i < VorlixAccelTable.count; i++) {
        const ACCEL& accel = VorlixAccelTable.aaccel[i];
        for (const KeyName& n : names) {
            if (n.fs == accel.fs && n.key == accel.key) {
                expected[accel.cmd] = n.name;
            }
        }
    }
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(shown[IDM_SAVE], "Ctrl+S");
    EXPECT_EQ(shown[IDM_QUIT], "Ctrl+Q");
    EXPECT_EQ(shown[IDM_NEXTDAY], "Page Down");
}

TEST_F(PlannerTest, HelpCommandsShowTheirPanels)
{
    Then([]() { Press(DID_CANCEL); });
    Choose(IDM_USINGHELP);
    Choose(IDM_HELPINDEX);
    Choose(IDM_GENERALHELP);
    Check([]() {
        const std::vector<PmHelpView>& shown = HeadlessHelpShown();
        ASSERT_EQ(shown.size(), 3u);
        EXPECT_EQ(shown[0].title, "Using help");
        EXPECT_EQ(shown[1].panel, 0);
        EXPECT_EQ(shown[2].panel, 503);
        for (const PmHelpView& view : shown) {
            EXPECT_EQ(view.windowTitle, "'Vorlix to Do' Help");
        }
    });
    EXPECT_EQ(Run(), 0);
}

TEST_F(PlannerTest, WithoutAHelpLibraryHelpCommandsDoNothing)
{
    fs::remove("VORLIX.HLP");
    Then([]() { Press(DID_CANCEL); });
    Check([]() { EXPECT_EQ(hwndHelpInstance, NULLHANDLE); });
    Choose(IDM_USINGHELP);
    Choose(IDM_HELPINDEX);
    Choose(IDM_GENERALHELP);
    Check([]() {
        EXPECT_TRUE(HeadlessHelpShown().empty());
        EXPECT_TRUE(Notices().empty());
    });
    EXPECT_EQ(Run(), 0);
}

TEST_F(PlannerTest, UnknownCommandDoesNothing)
{
    Then([]() { Press(DID_CANCEL); });
    Then([]() {
        EXPECT_EQ(LONGFROMMR(WinSendMsg(hwndClient, WM_COMMAND, MPFROMSHORT(4711), MPVOID)), 0u);
        EXPECT_EQ(LONGFROMMR(WinSendMsg(hwndClient, WM_COMMAND, MPFROMSHORT(IDM_FILE), MPVOID)),
                  0u);
    });
    Check([]() {
        EXPECT_TRUE(Notices().empty());
        EXPECT_EQ(HeadlessActiveDialog(), NULLHANDLE);
    });
    EXPECT_EQ(Run(), 0);
}

TEST_F(PlannerTest, NoteOfTheRowPresetsTheEntryFieldAndLongNotesArriveAsTheirFirst127Bytes)
{
    std::string long_note(128, 'x');
    LogOn("anna", "pw");
    GoTo("3/3/93");
    EnterNote(4, long_note.c_str());
    Then([]() { Click(4); });
    Check([]() {
        char text[NOTE_SIZE + 8] = {0};
        WinQueryDlgItemText(HeadlessActiveDialog(), IDC_NOTETEXT, sizeof text, text);
        EXPECT_EQ(std::string(text), std::string(127, 'x'));
        Press(DID_CANCEL);
    });
    Check([]() {
        EXPECT_EQ(std::string(DataLine[4].text), std::string(127, 'x'));
        // The page holds it whole; the window and the terminal cut it to
        // the row.
        EXPECT_EQ(Notes(), Strings{"4:" + std::string(127, 'x')});
    });
    EXPECT_EQ(Run(), 0);
}

/* vorlix-admin removes the fourth of ten users between two runs of the
   planner; the logon scan stops at the first empty entry, so the users
   behind it must have moved up to be found. */
TEST_F(PlannerTest, AfterARemovalFromTheMiddleOfAFullListEveryLaterUserLogsOn)
{
    // The steps keep pointers to these texts until the runs end.
    Strings id, password, note;
    for (int n = 0; n < 10; n++) {
        id.push_back("user" + std::to_string(n));
        password.push_back("pw" + std::to_string(n));
        note.push_back("Note of " + id[n]);
    }
    for (int n = 0; n < 10; n++) {
        LogOn(id[n].c_str(), password[n].c_str());
        GoTo("1/5/96");
        EnterNote(10, note[n].c_str());
        Choose(IDM_SAVE);
        // The logon dialog that New opens holds the menu until the next
        // user logs on; the last one quits.
        Choose(n < 9 ? IDM_NEW : IDM_QUIT);
    }
    EXPECT_EQ(Run(Ends::ByItself), 0);
    EXPECT_EQ(Notices(), Strings(10, "New User Added!"));

    // The planner has ended: its lock goes with this process elsewhere.
    const fs::path elsewhere = folder.string() + ".elsewhere";
    fs::create_directories(elsewhere);
    fs::current_path(elsewhere);
    ASSERT_EQ(TryLockPlannerFolder(), 1);
    fs::current_path(folder);
    fs::remove_all(elsewhere);
    ASSERT_EQ(
        system((std::string("'") + VORLIX_ADMIN + "' remove user3 </dev/null >/dev/null").c_str()),
        0);

    HeadlessReset();
    Strings expected;
    for (int n = 0; n < 10; n++) {
        if (n == 3) {
            continue;
        }
        LogOn(id[n].c_str(), password[n].c_str());
        GoTo("1/5/96");
        Check([&, n]() {
            EXPECT_EQ(UserID, id[n]);
            EXPECT_EQ(Notes(), Strings{"10:" + note[n]});
        });
        Choose(IDM_NEW);
        expected.push_back("Access granted!");
    }
    // The freed place takes a new user, whose page starts empty even under
    // the old ID; then the list is full again.
    LogOn("user3", "other");
    GoTo("1/5/96");
    Check([]() {
        EXPECT_STREQ(UserID, "user3");
        EXPECT_TRUE(Notes().empty());
    });
    Choose(IDM_NEW);
    LogOn("user10", "pw10");
    Check([]() { EXPECT_TRUE(LoggedOut()); });
    Then([]() { Press(DID_CANCEL); });
    Choose(IDM_QUIT);
    expected.push_back("New User Added!");
    expected.push_back("User limit exceeded: Information Will NOT be saved!");
    EXPECT_EQ(Run(Ends::ByItself), 0);
    EXPECT_EQ(Notices(), expected);
}

TEST_F(PlannerTest, MissingStartupFileEndsTheProgramWithOne)
{
    fs::remove(MAINFILE_NAME);
    EXPECT_EXIT(VorlixMain(), ::testing::ExitedWithCode(1), "");
}

TEST_F(PlannerTest, NoInAnAssertionBoxEndsTheProgramWithOne)
{
    HeadlessQueueAnswer(MBID_NO);
    EXPECT_EXIT(AssertBox(160, "hdcScreen"), ::testing::ExitedWithCode(1), "");
}

} // namespace

/* ---- the page beside other writers of its day ---------------------------- */

/* A program run beside the planner, its standard input from a file. */
pid_t Start(const std::vector<std::string>& args, const char* input)
{
    pid_t pid = fork();
    if (pid == 0) {
        int in = open(input, O_RDONLY);
        int out = open("/dev/null", O_WRONLY);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        std::vector<char*> argv;
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

int Finish(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/* A calendar of one event at hour on 4 July 2005. */
std::string EventAt(int hour, const std::string& text)
{
    char start[32];
    snprintf(start, sizeof start, "20050704T%02d0000", hour);
    return std::string("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:") + start +
           "\r\nSUMMARY:" + text + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

void PutFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

/* The notes of a user file as "slot:text", bottom row first, read with
   the key of the password "secret". */
Strings NotesOnDisk(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const unsigned char key = static_cast<unsigned char>('s' + 'e');
    Strings notes;
    for (size_t k = 0; (k + 1) * USERFILE_RECORD_SIZE <= data.size(); k++) {
        const char* record = data.data() + k * USERFILE_RECORD_SIZE;
        if (static_cast<unsigned char>(record[4]) == 0x9d) {
            continue; // x of an empty slot, -99
        }
        std::string text;
        for (int i = 0; i < NOTE_SIZE; i++) {
            char c = static_cast<char>(static_cast<unsigned char>(record[12 + i]) - key);
            if (c == '\0') {
                break;
            }
            text += c;
        }
        notes.push_back(std::to_string(k) + ":" + text);
    }
    return notes;
}

const char RaceDay[] = "anna/a060405.dat";

/* The note entry dialog accepted on slot's row, and the Save command, as
   one action of the user: what the program's loop would do between them is
   done here, but the loop does not wait for input, so the wake-up of a
   changed file is not taken in between. */
void EnterAndSave(int slot, const std::string& text)
{
    ASSERT_TRUE(HeadlessClick2(hwndClient, 100, RowY(slot)));
    while (PmDispatchPending()) {
    }
    ASSERT_TRUE(HeadlessType(HeadlessActiveDialog(), IDC_NOTETEXT, text.c_str()));
    ASSERT_TRUE(HeadlessPress(HeadlessActiveDialog(), DID_OK));
    while (PmDispatchPending()) {
    }
    ASSERT_TRUE(HeadlessMenu(hwndFrame, IDM_SAVE));
    while (PmDispatchPending()) {
    }
}

TEST_F(PlannerTest, ThePageShowsWhatAnotherProgramWroteIntoItsDayWithoutAKey)
{
    PutFile("pw", "secret\n");
    PutFile("in.ics", EventAt(10, "From the phone"));
    LogOn("anna", "secret");
    GoTo("7/4/05");
    // Nothing changed on the page: it becomes the file.
    Then([]() {
        EXPECT_EQ(Finish(Start({VORLIX_ADMIN, "import", "anna", "in.ics", "--from", "07/01/05",
                                "--to", "07/31/05"},
                               "pw")),
                  0);
    });
    Then([]() {});
    Check([]() {
        EXPECT_EQ(Notes(), Strings{"10:From the phone"});
        EXPECT_EQ(Changed, 0);
    });
    // A changed page takes the other side's slots and keeps its own.
    EnterNote(3, "Typed here");
    Then([]() {
        EXPECT_EQ(Finish(Start({VORLIX_SAVE_NOTE, "anna", "secret", "07/04/05", "12", "Tool"},
                               "/dev/null")),
                  0);
    });
    Then([]() {});
    Check([]() {
        EXPECT_EQ(Notes(), (Strings{"3:Typed here", "8:Tool", "10:From the phone"}));
        EXPECT_EQ(Changed, 1);
        EXPECT_EQ(NotesOnDisk(RaceDay), (Strings{"8:Tool", "10:From the phone"}));
    });
    // Both sides wrote one slot: the page keeps its note and names the other.
    EnterNote(8, "Mine");
    Then([]() {
        EXPECT_EQ(Finish(Start({VORLIX_SAVE_NOTE, "anna", "secret", "07/04/05", "12", "Theirs"},
                               "/dev/null")),
                  0);
    });
    Then([]() {});
    Choose(IDM_SAVE);
    Check([]() {
        EXPECT_EQ(Notes(), (Strings{"3:Typed here", "8:Mine", "10:From the phone"}));
        EXPECT_EQ(NotesOnDisk(RaceDay), (Strings{"3:Typed here", "8:Mine", "10:From the phone"}));
        Strings shown = Notices();
        EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                                [](const std::string& text) {
                                    return text.find("12:00P \"Theirs\"") != std::string::npos;
                                }),
                  1);
    });
    EXPECT_EQ(Run(), 0);
}

/* An undo never takes away what another writer put into its slot since:
   over a reload it brings back the other writer's note, and over a page
   turn it leaves the slot as the other writer left it. */
TEST_F(PlannerTest, CtrlZKeepsWhatAnotherWriterPutThereSince)
{
    PutFile("pw", "secret\n");
    LogOn("anna", "secret");
    GoTo("7/4/05");
    EnterNote(8, "Mine");
    Then([]() {
        EXPECT_EQ(Finish(Start({VORLIX_SAVE_NOTE, "anna", "secret", "07/04/05", "12", "Theirs"},
                               "/dev/null")),
                  0);
    });
    Then([]() {});
    Press(AF_CHAR | AF_CONTROL, 'Z');
    Choose(IDM_SAVE);
    Check([]() {
        EXPECT_EQ(Notes(), Strings{"8:Theirs"});
        EXPECT_EQ(NotesOnDisk(RaceDay), Strings{"8:Theirs"});
    });
    Delete(8);
    Choose(IDM_NEXTDAY);
    Then([]() {
        EXPECT_EQ(Finish(Start({VORLIX_SAVE_NOTE, "anna", "secret", "07/04/05", "12", "Later"},
                               "/dev/null")),
                  0);
    });
    Press(AF_CHAR | AF_CONTROL, 'Z');
    Check([]() {
        EXPECT_EQ(Heading(), "MONDAY JULY 4, 2005");
        EXPECT_EQ(Notes(), Strings{"8:Later"});
        EXPECT_EQ(Changed, 0);
        EXPECT_EQ(Notices().back(), "This note was changed elsewhere since: it stays as it is.");
    });
    EXPECT_EQ(Run(), 0);
}

/* The planner saves one day over and over while import and another writer
   of single notes write it from other processes: every note that no side
   replaced is in the file after each round. */
TEST_F(PlannerTest, SavesBesideImportAndAnotherWriterLoseNoNote)
{
    PutFile("pw", "secret\n");
    LogOn("anna", "secret");
    GoTo("7/4/05");
    const int rounds = 5;
    for (int round = 0; round < rounds; round++) {
        Then([round]() {
            const std::string ics = "in" + std::to_string(round) + ".ics";
            PutFile(ics, EventAt(9 + round, "Import " + std::to_string(round)));
            pid_t import = Start(
                {VORLIX_ADMIN, "import", "anna", ics, "--from", "07/01/05", "--to", "07/31/05"},
                "pw");
            pid_t other = Start({VORLIX_SAVE_NOTE, "anna", "secret", "07/04/05",
                                 std::to_string(15 + round), "Other " + std::to_string(round)},
                                "/dev/null");
            // The planner saves until both have ended, and once after.
            int importStatus = -1, otherStatus = -1;
            for (int saves = 0; (importStatus < 0 || otherStatus < 0) && saves < 5000; saves++) {
                EnterAndSave(0, "Planner " + std::to_string(round) + "." + std::to_string(saves));
                int status;
                if (importStatus < 0 && waitpid(import, &status, WNOHANG) == import) {
                    importStatus = status;
                }
                if (otherStatus < 0 && waitpid(other, &status, WNOHANG) == other) {
                    otherStatus = status;
                }
            }
            EXPECT_EQ(importStatus, 0);
            EXPECT_EQ(otherStatus, 0);
            EnterAndSave(0, "Planner " + std::to_string(round));
            Strings disk = NotesOnDisk(RaceDay);
            EXPECT_EQ(disk.front(), "0:Planner " + std::to_string(round));
            for (int r = 0; r <= round; r++) {
                const std::string imported = std::to_string(20 - 9 - r) + ":Import " +
                                             std::to_string(r);
                const std::string other = std::to_string(20 - 15 - r) + ":Other " +
                                          std::to_string(r);
                EXPECT_NE(std::find(disk.begin(), disk.end(), imported), disk.end()) << imported;
                EXPECT_NE(std::find(disk.begin(), disk.end(), other), disk.end()) << other;
            }
            EXPECT_EQ(disk.size(), size_t(1 + 2 * (round + 1)));
        });
    }
    EXPECT_EQ(Run(), 0);
}
