// SPDX-License-Identifier: GPL-3.0-or-later
// The planner in real Qt windows (offscreen): the program's own start-up,
// menu and logon dialog, driven with real mouse and key events.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "daypage/slots.h"
#include "pm/core/driver.h"
#include "pm/qt/qttest.h"
#include "shell/mainwnd.h"
#include "state/ids.h"
#include "state/state.h"
#include "storage/userfile.h"
#include "storage/userlist.h"

namespace fs = std::filesystem;

namespace {

HWND Control(ULONG id)
{
    return WinWindowFromID(PmQueryModalWindow(), id);
}

/* A new user's logon asks for the password again: the logon dialog comes
   back with its password field taking the keyboard, and it is typed there. */
void TypePasswordAgain(const char* password)
{
    ASSERT_NE(PmQueryModalWindow(), NULLHANDLE) << "the logon dialog did not come back";
    EXPECT_EQ(PmQueryWindow(PmQueryModalWindow())->focus, Control(IDC_PASSWORD));
    ASSERT_TRUE(QtTestTypeText(Control(IDC_PASSWORD), password));
    ASSERT_TRUE(QtTestPressButton(Control(DID_OK)));
}

const char* const AskAgain = "New user: type the same password again!";

/* The notes the page shows, as drawn into the client's display list. */
std::vector<std::string> NotesOnPage()
{
    std::vector<std::string> notes;
    for (const PmDisplayItem& item : PmQueryWindow(hwndClient)->display) {
        if (item.op == PmDisplayItem::TEXT && item.color == CLR_BLACK && !item.text.empty()) {
            notes.push_back(item.text);
        }
    }
    return notes;
}

/* A planner folder of its own for one test, made the current directory,
   with an empty user list and the help library. */
class PlannerFolder {
public:
    explicit PlannerFolder(const std::string& name)
        : path_(fs::temp_directory_path() / (name + "-" + std::to_string(getpid())))
    {
        fs::remove_all(path_);
        fs::create_directories(path_);
        fs::current_path(path_);
        std::ofstream(MAINFILE_NAME, std::ios::binary)
            << std::string(MAINFILE_SIZE, static_cast<char>(MainFileAddend));
        fs::copy_file(fs::path(VORLIX_SOURCE_DIR) / "shell/resources/VORLIX.HLP", "VORLIX.HLP");
    }
    ~PlannerFolder()
    {
        fs::current_path(fs::temp_directory_path());
        fs::remove_all(path_);
    }

private:
    fs::path path_;
};

/* Runs the planner with its own start-up and loop, taking one step each
   time it waits for input, as a user acting between its repaints; the
   last step must end it, and every step must have run. Returns its exit
   code. */
int RunPlanner(std::deque<std::function<void()>>& steps)
{
    QtTestSetIdleHook([&steps]() {
        if (steps.empty()) {
            ADD_FAILURE() << "the planner still runs after Ctrl+Q";
            return false;
        }
        std::function<void()> step = std::move(steps.front());
        steps.pop_front();
        step();
        return true;
    });
    const int code = VorlixMain();
    QtTestSetIdleHook(nullptr);
    EXPECT_TRUE(steps.empty()) << steps.size() << " steps were never taken";
    return code;
}

TEST(PlannerQt, NewUserEntersANoteAndFindsItAgainAfterADayForwardAndBack)
{
    PlannerFolder folder("vorlix-qt");

    static HWND passwordField;
    std::deque<std::function<void()>> steps = {
        []() {
            ASSERT_NE(PmQueryModalWindow(), NULLHANDLE) << "the logon dialog is not open";
            EXPECT_EQ(PmQueryWindow(PmQueryModalWindow())->id, ULONG(IDD_LOGON));
            ASSERT_TRUE(QtTestTypeText(Control(IDC_USERID), "anna"));
            ASSERT_TRUE(QtTestTypeText(Control(IDC_PASSWORD), "s3cret"));
            EXPECT_EQ(QtTestFieldDisplayText(Control(IDC_PASSWORD)).find("s3cret"),
                      std::string::npos);
            ASSERT_TRUE(QtTestPressButton(Control(DID_OK)));
        },
        []() {
            passwordField = Control(IDC_PASSWORD);
            TypePasswordAgain("s3cret");
        },
        []() {
            // The dismissed logon dialog keeps no password, in the core or
            // in the widget.
            ASSERT_NE(PmQueryWindow(passwordField), nullptr);
            EXPECT_EQ(PmQueryWindow(passwordField)->text, "");
            EXPECT_EQ(QtTestFieldDisplayText(passwordField), "");
            LONG cx, cy;
            ASSERT_TRUE(QtTestWidgetSize(hwndClient, &cx, &cy));
            // The ten o'clock row is slot 10, between the lines at 200 and
            // 220 pels from the bottom.
            ASSERT_TRUE(QtTestRightClick(hwndClient, 120, cy - 1 - 210));
        },
        []() {
            ASSERT_NE(PmQueryModalWindow(), NULLHANDLE) << "the note entry dialog is not open";
            ASSERT_TRUE(QtTestTypeText(Control(IDC_NOTETEXT), "Dentist, Dr. Müller"));
            ASSERT_TRUE(QtTestPressButton(Control(DID_OK)));
        },
        []() {
            EXPECT_EQ(NotesOnPage(), std::vector<std::string>{"Dentist, Dr. Müller"});
            ASSERT_TRUE(QtTestTriggerMenu(hwndFrame, IDM_NEXTDAY));
        },
        []() {
            EXPECT_TRUE(NotesOnPage().empty());
            ASSERT_TRUE(QtTestTriggerMenu(hwndFrame, IDM_PREVDAY));
        },
        []() {
            EXPECT_EQ(NotesOnPage(), std::vector<std::string>{"Dentist, Dr. Müller"});
            // The note is really painted: dark pels in its row, where the
            // empty page is white (text is drawn smoothed, so not all of
            // them are pure black).
            int dark = 0;
            for (LONG x = 60; x < 200; x++) {
                for (LONG y = 201; y < 220; y++) {
                    ULONG rgb = QtTestPixel(hwndClient, x, y);
                    dark += (rgb >> 16) < 0x60 && ((rgb >> 8) & 0xff) < 0x60 && (rgb & 0xff) < 0x60;
                }
            }
            EXPECT_GT(dark, 20);
            ASSERT_TRUE(QtTestKey(hwndClient, AF_CHAR | AF_CONTROL, 'Q'));
        },
    };
    QtTestReset();
    QtTestAnswerNextMessageBox(MBID_OK); /* asking for the password again */
    QtTestAnswerNextMessageBox(MBID_OK); /* "New User Added!" */
    EXPECT_EQ(RunPlanner(steps), 0);
    EXPECT_EQ(QtTestMessageBoxTexts(), (std::vector<std::string>{AskAgain, "New User Added!"}));
    ASSERT_NE(FileName, nullptr);
    EXPECT_EQ(fs::file_size(FileName), uintmax_t(USERFILE_SIZE));
    EXPECT_EQ(fs::file_size(MAINFILE_NAME), uintmax_t(MAINFILE_SIZE));

    // The saved page loads back with the note in the ten o'clock slot.
    ClearData();
    FreeUserField(&Password);
    FreeUserField(&UserID);
    Password = AllocUserField("s3cret");
    UserID = AllocUserField("anna");
    LoadUserFile();
    EXPECT_STREQ(DataLine[10].text, "Dentist, Dr. Müller");
}

std::string Heading()
{
    PmPage page;
    PmQueryPage(hwndClient, &page);
    return page.heading;
}

/* The contrast of two colours 0xRRGGBB as screens show them: the ratio of
   their relative luminances, each plus 0.05. */
double Contrast(ULONG a, ULONG b)
{
    auto luminance = [](ULONG rgb) {
        auto channel = [](ULONG c) {
            const double v = c / 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(rgb >> 16 & 0xff) + 0.7152 * channel(rgb >> 8 & 0xff) +
               0.0722 * channel(rgb & 0xff);
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

/* The page rows (0 the lowest) that show the focus row's frame: a dotted
   line across the window above and below, hundreds of dark grey pels
   (smoothed text may have a few of that colour too). */
std::vector<int> FocusFramedRows()
{
    std::vector<ULONG> pels;
    LONG cx, cy;
    std::vector<int> framed;
    if (!QtTestPixels(hwndClient, &pels, &cx, &cy))
        return framed;
    for (int row = 0; row < 13; row++) {
        int dotted = 0;
        for (LONG y = 20 * row; y < 20 * row + 20 && y < cy; y++)
            for (LONG x = 0; x < cx; x++)
                dotted += pels[y * cx + x] == GpiQueryRGBColorOfIndex(CLR_DARKGRAY);
        if (dotted > cx / 2)
            framed.push_back(row);
    }
    return framed;
}

/* How far the centre of a window lies from the centre of another, in pels
   across and down together (halving odd sizes may put it 1 off in each). */
LONG OffCentre(HWND inner, HWND outer)
{
    RECTL i, o;
    if (!QtTestScreenRect(inner, &i) || !QtTestScreenRect(outer, &o))
        return 1000000;
    return std::abs((i.xLeft + i.xRight) - (o.xLeft + o.xRight)) / 2 +
           std::abs((i.yBottom + i.yTop) - (o.yBottom + o.yTop)) / 2;
}

/* Everything with the keyboard: logon, the focus row and the note dialog
   on it, the page keys, the menu keys, help and its Esc. Dialogs open
   centred over the window, and the heading is readable green. */
TEST(PlannerQt, KeyboardAloneWritesANoteStepsTheDaysAndOpensMenusAndHelp)
{
    PlannerFolder folder("vorlix-qt-keys");
    std::string today, tomorrow, yesterday;

    std::deque<std::function<void()>> steps = {
        []() {
            ASSERT_NE(PmQueryModalWindow(), NULLHANDLE) << "the logon dialog is not open";
            EXPECT_LE(OffCentre(PmQueryModalWindow(), hwndFrame), 2) << "logon dialog";
            ASSERT_TRUE(QtTestTypeText(Control(IDC_USERID), "bert"));
            ASSERT_TRUE(QtTestKey(Control(IDC_USERID), AF_VIRTUALKEY, VK_TAB));
            ASSERT_TRUE(QtTestTypeText(Control(IDC_PASSWORD), "pw"));
            ASSERT_TRUE(QtTestKey(Control(IDC_PASSWORD), AF_VIRTUALKEY, VK_ENTER));
        },
        []() { TypePasswordAgain("pw"); },
        [&today]() {
            ASSERT_EQ(PmQueryModalWindow(), NULLHANDLE);
            today = Heading();
            // The focus row starts on 8:00A, between the lines at 240 and
            // 260, drawn dotted in dark grey; no other row has it.
            EXPECT_EQ(FocusFramedRows(), std::vector<int>{12});
            // Two rows down is 10:00A.
            ASSERT_TRUE(QtTestKeyNamed(hwndClient, "Down"));
            ASSERT_TRUE(QtTestKeyNamed(hwndClient, "Down"));
            ASSERT_TRUE(QtTestKeyNamed(hwndClient, "Return"));
        },
        []() {
            ASSERT_NE(PmQueryModalWindow(), NULLHANDLE) << "Enter opened no note dialog";
            EXPECT_LE(OffCentre(PmQueryModalWindow(), hwndFrame), 2) << "note dialog";
            ASSERT_TRUE(QtTestTypeText(Control(IDC_NOTETEXT), "Dentist"));
            ASSERT_TRUE(QtTestKey(Control(IDC_NOTETEXT), AF_VIRTUALKEY, VK_ENTER));
        },
        [&tomorrow]() {
            EXPECT_STREQ(DataLine[10].text, "Dentist");
            EXPECT_EQ(FocusFramedRows(), std::vector<int>{10});
            // Space and the Menu key open the same row's dialog, preset.
            ASSERT_TRUE(QtTestKeyNamed(hwndClient, "Space"));
        },
        []() {
            ASSERT_NE(PmQueryModalWindow(), NULLHANDLE) << "Space opened no note dialog";
            char text[NOTE_SIZE];
            WinQueryDlgItemText(PmQueryModalWindow(), IDC_NOTETEXT, sizeof text, text);
            EXPECT_STREQ(text, "Dentist");
            ASSERT_TRUE(QtTestKey(Control(IDC_NOTETEXT), AF_VIRTUALKEY, VK_ESC));
        },
        []() {
            ASSERT_EQ(PmQueryModalWindow(), NULLHANDLE);
            ASSERT_TRUE(QtTestKeyNamed(hwndClient, "Up"));
            ASSERT_TRUE(QtTestKeyNamed(hwndClient, "Menu"));
        },
        []() {
            ASSERT_NE(PmQueryModalWindow(), NULLHANDLE) << "the Menu key opened no note dialog";
            ASSERT_TRUE(QtTestTypeText(Control(IDC_NOTETEXT), "Call"));
            ASSERT_TRUE(QtTestPressButton(Control(DID_OK)));
        },
        [&tomorrow]() {
            EXPECT_STREQ(DataLine[11].text, "Call") << "Up moved the focus row to 9:00A";
            ASSERT_TRUE(QtTestKeyNamed(hwndClient, "PgDown"));
        },
        [&today, &tomorrow]() {
            tomorrow = Heading();
            EXPECT_NE(tomorrow, today);
            EXPECT_EQ(DataLine[10].ptl.x, -99) << "the next day's page is empty";
            ASSERT_TRUE(QtTestKeyNamed(hwndClient, "PgUp"));
        },
        [&today]() {
            EXPECT_EQ(Heading(), today);
            EXPECT_STREQ(DataLine[10].text, "Dentist") << "the page was saved and loaded back";
            ASSERT_TRUE(QtTestKeyNamed(hwndClient, "PgUp"));
        },
        [&today, &yesterday]() {
            yesterday = Heading();
            EXPECT_NE(yesterday, today);
            ASSERT_TRUE(QtTestKeyNamed(hwndClient, "Home"));
        },
        [&today]() {
            EXPECT_EQ(Heading(), today);
            // F10 opens the first menu, Alt with a first letter a menu
            // without a mnemonic, Alt with a mnemonic its menu.
            struct Case {
                const char* key;
                USHORT menu;
            } cases[] = {{"F10", IDM_FILE},
                         {"Alt+F", IDM_FILE},
                         {"Alt+O", IDM_OPTIONS},
                         {"Alt+H", IDM_HELP}};
            for (const Case& c : cases) {
                SCOPED_TRACE(c.key);
                ASSERT_TRUE(QtTestKeyNamed(hwndClient, c.key));
                QtTestProcessEvents();
                EXPECT_EQ(QtTestTakeOpenMenu(hwndFrame), c.menu);
            }
            ASSERT_TRUE(QtTestKey(hwndClient, AF_VIRTUALKEY, VK_F1));
        },
        []() {
            EXPECT_NE(QtTestHelpText(hwndHelpInstance), "") << "F1 showed no help";
            ASSERT_TRUE(QtTestKeyNamed(hwndHelpInstance, "Escape"));
        },
        []() {
            EXPECT_EQ(QtTestHelpText(hwndHelpInstance), "") << "Esc left the help open";
            // The heading's pels: the green glyphs on white, at least 4.5:1.
            std::vector<ULONG> pels;
            LONG cx, cy;
            ASSERT_TRUE(QtTestPixels(hwndClient, &pels, &cx, &cy));
            std::map<ULONG, int> colours;
            for (LONG y = 261; y < std::min(cy, LONG(320)); y++)
                for (LONG x = 0; x < cx; x++)
                    if (pels[y * cx + x] != 0xFFFFFF)
                        colours[pels[y * cx + x]]++;
            ASSERT_FALSE(colours.empty()) << "no heading drawn";
            const auto most =
                std::max_element(colours.begin(), colours.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; });
            const double contrast = Contrast(most->first, 0xFFFFFF);
            RecordProperty("heading_colour", std::to_string(most->first));
            RecordProperty("heading_contrast", std::to_string(contrast));
            std::printf("heading: %d pels of #%06lX, contrast %.2f:1 on white\n", most->second,
                        (unsigned long)most->first, contrast);
            EXPECT_GE(contrast, 4.5);
            ASSERT_TRUE(QtTestKey(hwndClient, AF_CHAR | AF_CONTROL, 'Q'));
        },
    };
    QtTestReset();
    QtTestAnswerNextMessageBox(MBID_OK); /* asking for the password again */
    QtTestAnswerNextMessageBox(MBID_OK); /* "New User Added!" */
    QtTestAnswerNextMessageBox(MBID_NO); /* the save question at Quit */
    EXPECT_EQ(RunPlanner(steps), 0);
    // The notice carries the application's name and icon, no minimise or
    // maximise button, and its text for a screen reader.
    const std::vector<QtTestBoxLook> looks = QtTestMessageBoxLooks();
    ASSERT_GE(looks.size(), 2u);
    EXPECT_EQ(looks[0].title, "Vorlix to Do");
    EXPECT_EQ(looks[0].controls & (FCF_MINBUTTON | FCF_MAXBUTTON), 0u);
    EXPECT_TRUE(looks[0].appIcon);
    EXPECT_EQ(looks[1].accessibleText, "New User Added!");
}

TEST(PlannerQt, DeleteCtrlZAndCtrlSOnTheFocusRowAndTheMenusShowTheirKeys)
{
    PlannerFolder folder("vorlix-qt-edit");
    std::deque<std::function<void()>> steps = {
        []() {
            const std::vector<std::string> menu = QtTestMenuTexts(hwndFrame);
            for (const char* item :
                 {"File>&Save \tCtrl+S", "File>&Quit\tCtrl+Q", "Options>Ne&xt Day\tPage Down",
                  "Options>&Today\tHome", "Options>Previous Da&y\tPage Up"}) {
                EXPECT_NE(std::find(menu.begin(), menu.end(), item), menu.end()) << item;
            }
            ASSERT_TRUE(QtTestTypeText(Control(IDC_USERID), "cleo"));
            ASSERT_TRUE(QtTestTypeText(Control(IDC_PASSWORD), "pw"));
            ASSERT_TRUE(QtTestPressButton(Control(DID_OK)));
        },
        []() { TypePasswordAgain("pw"); },
        []() {
            // Down to 9:00A and write there.
            ASSERT_TRUE(QtTestKeyNamed(hwndClient, "Down"));
            ASSERT_TRUE(QtTestKeyNamed(hwndClient, "Return"));
        },
        []() {
            ASSERT_TRUE(QtTestTypeText(Control(IDC_NOTETEXT), "Dentist"));
            ASSERT_TRUE(QtTestPressButton(Control(DID_OK)));
        },
        []() {
            ASSERT_TRUE(QtTestKeyNamed(hwndClient, "Ctrl+S"));
            QtTestProcessEvents();
        },
        []() {
            EXPECT_EQ(Changed, 0) << "Ctrl+S did not save";
            ASSERT_NE(FileName, nullptr);
            EXPECT_TRUE(fs::exists(FileName));
            // Delete on 8:00A, which is empty, changes nothing.
            ASSERT_TRUE(QtTestKeyNamed(hwndClient, "Up"));
            ASSERT_TRUE(QtTestKeyNamed(hwndClient, "Delete"));
            QtTestProcessEvents();
        },
        []() {
            EXPECT_EQ(Changed, 0);
            EXPECT_EQ(NotesOnPage(), std::vector<std::string>{"Dentist"});
            ASSERT_TRUE(QtTestKeyNamed(hwndClient, "Down"));
            ASSERT_TRUE(QtTestKeyNamed(hwndClient, "Delete"));
            QtTestProcessEvents();
        },
        []() {
            EXPECT_TRUE(NotesOnPage().empty());
            EXPECT_EQ(Changed, 1);
            ASSERT_TRUE(QtTestKeyNamed(hwndClient, "Ctrl+Z"));
            QtTestProcessEvents();
        },
        []() {
            EXPECT_EQ(NotesOnPage(), std::vector<std::string>{"Dentist"});
            EXPECT_STREQ(DataLine[11].text, "Dentist");
            ASSERT_TRUE(QtTestKeyNamed(hwndClient, "Delete"));
            QtTestProcessEvents();
        },
        []() {
            EXPECT_TRUE(NotesOnPage().empty());
            QtTestAnswerNextMessageBox(MBID_YES); /* save the changed page */
            ASSERT_TRUE(QtTestKey(hwndClient, AF_CHAR | AF_CONTROL, 'Q'));
        },
    };
    QtTestReset();
    QtTestAnswerNextMessageBox(MBID_OK); /* asking for the password again */
    QtTestAnswerNextMessageBox(MBID_OK); /* "New User Added!" */
    EXPECT_EQ(RunPlanner(steps), 0);
    EXPECT_EQ(QtTestMessageBoxTexts(),
              (std::vector<std::string>{AskAgain, "New User Added!",
                                        "Do you want to save the current planner to file?"}));
}

/* A note longer than its row (the page cuts it there with an ellipsis):
   the row's tooltip and its name for a screen reader hold it whole. */
TEST(PlannerQt, ANoteCutToItsRowIsWholeInTheTooltipAndToAScreenReader)
{
    PlannerFolder folder("vorlix-qt-cut");
    static const std::string Note =
        "Dentist at ten: bring the insurance card, the letter from the clinic and the x-rays";
    std::deque<std::function<void()>> steps = {
        []() {
            ASSERT_TRUE(QtTestTypeText(Control(IDC_USERID), "gus"));
            ASSERT_TRUE(QtTestTypeText(Control(IDC_PASSWORD), "pw"));
            ASSERT_TRUE(QtTestPressButton(Control(DID_OK)));
        },
        []() { TypePasswordAgain("pw"); },
        []() {
            ASSERT_TRUE(QtTestResizeTo(hwndClient, 360, 300));
            ASSERT_TRUE(QtTestKeyNamed(hwndClient, "Down"));
            ASSERT_TRUE(QtTestKeyNamed(hwndClient, "Down"));
            ASSERT_TRUE(QtTestKeyNamed(hwndClient, "Return"));
        },
        []() {
            ASSERT_TRUE(QtTestTypeText(Control(IDC_NOTETEXT), Note.c_str()));
            ASSERT_TRUE(QtTestPressButton(Control(DID_OK)));
        },
        []() {
            QtTestProcessEvents();
            EXPECT_EQ(QtTestToolTipAt(hwndClient, 200, 210), "10:00A " + Note);
            EXPECT_EQ(QtTestAccessibleChildName(hwndClient, 2), "10:00A " + Note);
            EXPECT_EQ(QtTestToolTipAt(hwndClient, 200, 190), "11:00A");
            ASSERT_TRUE(QtTestKey(hwndClient, AF_CHAR | AF_CONTROL, 'Q'));
        },
    };
    QtTestReset();
    QtTestAnswerNextMessageBox(MBID_OK); /* asking for the password again */
    QtTestAnswerNextMessageBox(MBID_OK); /* "New User Added!" */
    QtTestAnswerNextMessageBox(MBID_NO); /* the save question */
    EXPECT_EQ(RunPlanner(steps), 0);
}

/* The one static text of a dialog that shows text, other than its
   labels: the line above or beside a field. */
HWND StaticOf(HWND dialog, const char* text)
{
    for (HWND child : PmQueryWindow(dialog)->children) {
        if (PmQueryWindow(child)->cls == WC_STATIC && QtTestShownText(child) == text) {
            return child;
        }
    }
    return NULLHANDLE;
}

/* After a mistake: a refused logon brings the logon dialog back with the
   ID kept and selected; with nobody logged on the title says so and a row
   takes no note; a rejected date stays selected in its dialog, beside the
   form MM/DD/YY; the note dialog names its row's hour and day. */
TEST(PlannerQt, MistakesLeaveTheDialogsReadyAndNothingTypedForNobody)
{
    PlannerFolder folder("vorlix-qt-mistakes");
    const std::string loggedOut = "Vorlix to Do \xe2\x80\x93 not logged on";
    auto logOn = [](const char* id, const char* password) {
        ASSERT_NE(PmQueryModalWindow(), NULLHANDLE) << "the logon dialog is not open";
        ASSERT_TRUE(QtTestTypeText(Control(IDC_USERID), id));
        ASSERT_TRUE(QtTestTypeText(Control(IDC_PASSWORD), password));
        ASSERT_TRUE(QtTestPressButton(Control(DID_OK)));
    };
    std::deque<std::function<void()>> steps = {
        [&]() { logOn("anna", "pw"); },
        []() { TypePasswordAgain("pw"); },
        []() { ASSERT_TRUE(QtTestTriggerMenu(hwndFrame, IDM_NEW)); },
        [&]() { logOn("anna", "wrong"); },
        [&]() {
            ASSERT_NE(PmQueryModalWindow(), NULLHANDLE) << "no logon dialog after the refusal";
            EXPECT_EQ(PmQueryWindow(PmQueryModalWindow())->id, ULONG(IDD_LOGON));
            // The ID kept, the password to be typed again in its field.
            EXPECT_EQ(QtTestFieldDisplayText(Control(IDC_USERID)), "anna");
            EXPECT_EQ(QtTestFieldSelectedText(Control(IDC_USERID)), "");
            EXPECT_EQ(QtTestFieldDisplayText(Control(IDC_PASSWORD)), "");
            EXPECT_TRUE(QtTestHasFocus(Control(IDC_PASSWORD)));
            EXPECT_EQ(QtTestShownText(hwndFrame), "Vorlix to Do");
            ASSERT_TRUE(QtTestPressButton(Control(DID_CANCEL)));
        },
        [&]() {
            EXPECT_EQ(QtTestShownText(hwndFrame), loggedOut);
            LONG cx, cy;
            ASSERT_TRUE(QtTestWidgetSize(hwndClient, &cx, &cy));
            ASSERT_TRUE(QtTestRightClick(hwndClient, 120, cy - 1 - 210));
        },
        []() {
            EXPECT_EQ(PmQueryModalWindow(), NULLHANDLE) << "a note dialog opened for nobody";
            ASSERT_TRUE(QtTestTriggerMenu(hwndFrame, IDM_NEW));
        },
        [&]() {
            EXPECT_EQ(QtTestShownText(hwndFrame), "Vorlix to Do");
            logOn("anna", "pw");
        },
        []() {
            EXPECT_STREQ(UserID, "anna");
            ASSERT_TRUE(QtTestTriggerMenu(hwndFrame, IDM_GOTODATE));
        },
        []() {
            HWND dialog = PmQueryModalWindow();
            ASSERT_NE(dialog, NULLHANDLE) << "the Goto Date dialog is not open";
            // The form stands right of the field, on its line, inside.
            HWND form = StaticOf(dialog, "MM/DD/YY");
            ASSERT_NE(form, NULLHANDLE) << "the dialog shows no MM/DD/YY";
            RECTL f, l, d;
            ASSERT_TRUE(QtTestScreenRect(Control(IDC_DATETEXT), &f));
            ASSERT_TRUE(QtTestScreenRect(form, &l));
            ASSERT_TRUE(QtTestScreenRect(dialog, &d));
            EXPECT_GE(l.xLeft, f.xRight);
            EXPECT_LT(l.yBottom, f.yTop);
            EXPECT_GT(l.yTop, f.yBottom);
            EXPECT_LE(l.xRight, d.xRight);
            ASSERT_TRUE(QtTestTypeText(Control(IDC_DATETEXT), "2/30/96"));
            ASSERT_TRUE(QtTestPressButton(Control(DID_OK)));
        },
        []() {
            ASSERT_NE(PmQueryModalWindow(), NULLHANDLE) << "the dialog went with the date";
            EXPECT_EQ(QtTestFieldSelectedText(Control(IDC_DATETEXT)), "2/30/96");
            ASSERT_TRUE(QtTestTypeText(Control(IDC_DATETEXT), "12/24/26"));
            EXPECT_EQ(QtTestFieldDisplayText(Control(IDC_DATETEXT)), "12/24/26");
            ASSERT_TRUE(QtTestPressButton(Control(DID_OK)));
        },
        []() {
            EXPECT_EQ(Heading(), "THURSDAY DECEMBER 24, 2026");
            LONG cx, cy;
            ASSERT_TRUE(QtTestWidgetSize(hwndClient, &cx, &cy));
            ASSERT_TRUE(QtTestRightClick(hwndClient, 120, cy - 1 - 210));
        },
        []() {
            HWND dialog = PmQueryModalWindow();
            ASSERT_NE(dialog, NULLHANDLE) << "the note dialog is not open";
            HWND hour = StaticOf(dialog, "10:00A, Thursday December 24, 2026");
            ASSERT_NE(hour, NULLHANDLE) << "the note dialog does not name its hour";
            RECTL h, f, d;
            ASSERT_TRUE(QtTestScreenRect(hour, &h));
            ASSERT_TRUE(QtTestScreenRect(Control(IDC_NOTETEXT), &f));
            ASSERT_TRUE(QtTestScreenRect(dialog, &d));
            // Screen rectangles run y down: yBottom holds the top edge.
            EXPECT_LE(h.yTop, f.yBottom) << "above the field";
            EXPECT_GE(h.yBottom, d.yBottom) << "inside the dialog";
            ASSERT_TRUE(QtTestKey(Control(IDC_NOTETEXT), AF_VIRTUALKEY, VK_ESC));
        },
        []() { ASSERT_TRUE(QtTestKey(hwndClient, AF_CHAR | AF_CONTROL, 'Q')); },
    };
    QtTestReset();
    for (int box = 0; box < 6; box++) {
        QtTestAnswerNextMessageBox(MBID_OK);
    }
    EXPECT_EQ(RunPlanner(steps), 0);
    EXPECT_EQ(QtTestMessageBoxTexts(),
              (std::vector<std::string>{AskAgain, "New User Added!", "Password not valid!",
                                        "Not logged in! Information NOT saved!", "Access granted!",
                                        "Error in Date format!  MM/DD/YY"}));
}

} // namespace

/* The page as its pels show it: the ruled lines (rows of black across the
   widget, from the bottom up), and for each band between two lines, where
   the blue of the hour label ends and the dark of the note begins. */
struct MeasuredPage {
    std::vector<LONG> lines;
    std::vector<LONG> labelRight, noteLeft, noteRight; /* -1: none in the band */
    int labelOnLine = 0;                               /* blue pels on a line */
    int headingPels = 0;                               /* green above the top line */
    LONG cx = 0, cy = 0;
};

MeasuredPage MeasurePage()
{
    MeasuredPage m;
    std::vector<ULONG> pels;
    if (!QtTestPixels(hwndClient, &pels, &m.cx, &m.cy))
        return m;
    auto at = [&](LONG x, LONG y) { return pels[(size_t)y * m.cx + x]; };
    auto red = [](ULONG c) { return c >> 16 & 0xff; };
    auto green = [](ULONG c) { return c >> 8 & 0xff; };
    auto blue = [](ULONG c) { return c & 0xff; };
    auto isBlue = [&](ULONG c) { return blue(c) > 0x80 && red(c) < 0x80 && green(c) < 0x80; };
    auto isDark = [&](ULONG c) { return red(c) < 0x60 && green(c) < 0x60 && blue(c) < 0x60; };
    for (LONG y = 0; y < m.cy; y++) {
        LONG black = 0;
        for (LONG x = 0; x < m.cx; x++)
            black += at(x, y) == 0;
        if (black > m.cx * 8 / 10)
            m.lines.push_back(y);
    }
    LONG bottom = 0;
    for (LONG line : m.lines) {
        LONG labelRight = -1, noteLeft = -1, noteRight = -1;
        for (LONG y = bottom; y < line; y++) {
            for (LONG x = 0; x < m.cx; x++) {
                const ULONG c = at(x, y);
                if (isBlue(c))
                    labelRight = std::max(labelRight, x);
                else if (isDark(c)) {
                    noteLeft = noteLeft < 0 ? x : std::min(noteLeft, x);
                    noteRight = std::max(noteRight, x);
                }
            }
        }
        for (LONG x = 0; x < m.cx; x++)
            m.labelOnLine += isBlue(at(x, line));
        m.labelRight.push_back(labelRight);
        m.noteLeft.push_back(noteLeft);
        m.noteRight.push_back(noteRight);
        bottom = line + 1;
    }
    const LONG top = m.lines.empty() ? m.cy : m.lines.back();
    for (LONG y = top + 1; y < m.cy; y++)
        for (LONG x = 0; x < m.cx; x++)
            m.headingPels += green(at(x, y)) > red(at(x, y)) + 0x30 &&
                             green(at(x, y)) > blue(at(x, y)) + 0x30;
    return m;
}

/* The page at a desktop font, at the window's first size, resized larger,
   smaller, wide and low, and maximised: the heading and the thirteen rows
   are all in the window, each row's label ends before its note begins and
   no label touches a ruled line, a note longer than its row ends inside
   the window, and the rows grow with the window. */
class PlannerQtFont : public ::testing::TestWithParam<int> {};

TEST_P(PlannerQtFont, PageFitsTheWindowAtEverySize)
{
    PlannerFolder folder("vorlix-qt-font");
    const int font = GetParam();
    QtTestSetFont("DejaVu Sans", font);
    static const char* const Note = "Dentist, bring the insurance card and the letter";
    std::deque<std::function<void()>> steps = {
        []() {
            ASSERT_NE(PmQueryModalWindow(), NULLHANDLE);
            ASSERT_TRUE(QtTestTypeText(Control(IDC_USERID), "fay"));
            ASSERT_TRUE(QtTestTypeText(Control(IDC_PASSWORD), "pw"));
            ASSERT_TRUE(QtTestPressButton(Control(DID_OK)));
        },
        []() { TypePasswordAgain("pw"); },
        []() {
            const ULONG controls = QtTestFrameControls(hwndFrame);
            EXPECT_TRUE(controls & FCF_MAXBUTTON) << "no maximise button";
            EXPECT_TRUE(controls & FCF_SIZEBORDER) << "not resizable";
            // Two rows down from 8:00A is 10:00A.
            ASSERT_TRUE(QtTestKeyNamed(hwndClient, "Down"));
            ASSERT_TRUE(QtTestKeyNamed(hwndClient, "Down"));
            ASSERT_TRUE(QtTestKeyNamed(hwndClient, "Return"));
        },
        []() {
            ASSERT_NE(PmQueryModalWindow(), NULLHANDLE) << "no note dialog";
            ASSERT_TRUE(QtTestTypeText(Control(IDC_NOTETEXT), Note));
            ASSERT_TRUE(QtTestPressButton(Control(DID_OK)));
        },
        [font]() {
            struct Size {
                LONG cx, cy;
            };
            const Size sizes[] = {{0, 0},      {300, 220}, {900, 700},
                                  {1600, 450}, {220, 600}, {-1, -1}};
            LONG firstSpacing = 0;
            for (const Size& size : sizes) {
                std::string where = "size " + std::to_string(size.cx) + "x" +
                                    std::to_string(size.cy) + " font " + std::to_string(font);
                if (size.cx > 0) {
                    ASSERT_TRUE(QtTestResizeTo(hwndClient, size.cx, size.cy)) << where;
                } else if (size.cx < 0) {
                    ASSERT_TRUE(QtTestMaximize(hwndClient)) << where;
                }
                QtTestProcessEvents();
                const MeasuredPage m = MeasurePage();
                ASSERT_EQ(m.lines.size(), 13u) << where << ": ruled lines in the window";
                EXPECT_GT(m.headingPels, 20) << where << ": no heading above the rows";
                EXPECT_EQ(m.labelOnLine, 0) << where << ": a label runs into a ruled line";
                for (size_t row = 0; row < 13; row++) {
                    EXPECT_GE(m.labelRight[row], 0) << where << ": no label in row " << row;
                    if (m.noteLeft[row] >= 0) {
                        EXPECT_LT(m.labelRight[row], m.noteLeft[row])
                            << where << ": the label runs into the note in row " << row;
                    }
                }
                EXPECT_GE(m.noteLeft[10], 0) << where << ": the note is not drawn";
                EXPECT_LT(m.noteRight[10], m.cx - 2) << where << ": the note is cut at the edge";
                const LONG spacing = m.lines[1] - m.lines[0];
                if (size.cx == 0)
                    firstSpacing = spacing;
                if (size.cx == 900) {
                    EXPECT_GT(spacing, firstSpacing) << where << ": the rows did not grow";
                }
            }
            ASSERT_TRUE(QtTestKey(hwndClient, AF_CHAR | AF_CONTROL, 'Q'));
            QtTestAnswerNextMessageBox(MBID_NO);
        },
    };
    QtTestReset();
    QtTestAnswerNextMessageBox(MBID_OK); /* asking for the password again */
    QtTestAnswerNextMessageBox(MBID_OK); /* "New User Added!" */
    EXPECT_EQ(RunPlanner(steps), 0);
}

INSTANTIATE_TEST_SUITE_P(DesktopFonts, PlannerQtFont, ::testing::Values(9, 12, 16));

/* The bytes of a user file that holds text in slot, written with the key
   of the password "s3cret", as another program writes it. */
std::string UserFileWith(int slot, const std::string& text)
{
    const unsigned char key = static_cast<unsigned char>('s' + '3');
    std::string data;
    auto put = [&data](int32_t value) {
        for (int i = 0; i < 4; i++) {
            data += static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
        }
    };
    for (int k = 0; k < SLOT_COUNT; k++) {
        put(k);
        put(k == slot ? 30 : EMPTY_POS);
        put(k == slot ? 20 * k + 5 : EMPTY_POS);
        std::string field(NOTE_SIZE, k == slot ? '\0' : ' ');
        if (k == slot) {
            field.replace(0, text.size(), text);
        }
        for (char c : field) {
            data += static_cast<char>(static_cast<unsigned char>(c) + key);
        }
    }
    return data;
}

TEST(PlannerQt, ThePageShowsWhatAnotherProgramWroteWhileTheWindowWaits)
{
    PlannerFolder folder("vorlix-qt-live");
    static int tries;
    tries = 0;
    std::deque<std::function<void()>> steps;
    std::function<void()> waitForNote = [&steps, &waitForNote]() {
        if (NotesOnPage() == std::vector<std::string>{"From elsewhere"}) {
            ASSERT_TRUE(QtTestKey(hwndClient, AF_CHAR | AF_CONTROL, 'Q'));
            return;
        }
        ASSERT_LT(++tries, 200) << "the page never showed the note";
        usleep(5000);
        steps.push_front(waitForNote);
    };
    steps = {
        []() {
            ASSERT_TRUE(QtTestTypeText(Control(IDC_USERID), "anna"));
            ASSERT_TRUE(QtTestTypeText(Control(IDC_PASSWORD), "s3cret"));
            ASSERT_TRUE(QtTestPressButton(Control(DID_OK)));
        },
        []() { TypePasswordAgain("s3cret"); },
        []() {
            ASSERT_NE(FileName, nullptr);
            EXPECT_TRUE(NotesOnPage().empty());
            const std::string temporary = std::string(FileName) + ".other";
            std::ofstream(temporary, std::ios::binary) << UserFileWith(10, "From elsewhere");
            fs::rename(temporary, FileName);
        },
        waitForNote,
    };
    QtTestReset();
    QtTestAnswerNextMessageBox(MBID_OK); /* asking for the password again */
    QtTestAnswerNextMessageBox(MBID_OK); /* "New User Added!" */
    EXPECT_EQ(RunPlanner(steps), 0);
}
