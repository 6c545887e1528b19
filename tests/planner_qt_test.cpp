// SPDX-License-Identifier: GPL-3.0-or-later
// The planner in real Qt windows (offscreen): the program's own start-up,
// menu and logon dialog, driven with real mouse and key events.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "daypage/slots.h"
#include "pm/core/driver.h"
#include "pm/qt/qttest.h"
#include "shell/mainwnd.h"
#include "shell/resources/ids.h"
#include "shell/state.h"
#include "storage/userfile.h"
#include "storage/userlist.h"

namespace fs = std::filesystem;

namespace {

HWND Control(ULONG id)
{
    return WinWindowFromID(PmQueryModalWindow(), id);
}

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

TEST(PlannerQt, NewUserEntersANoteAndFindsItAgainAfterADayForwardAndBack)
{
    fs::path folder = fs::temp_directory_path() / ("vorlix-qt-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::current_path(folder);
    std::ofstream(MAINFILE_NAME, std::ios::binary)
        << std::string(MAINFILE_SIZE, static_cast<char>(MainFileAddend));

    std::deque<std::function<void()>> steps = {
        []() {
            ASSERT_NE(PmQueryModalWindow(), NULLHANDLE) << "the logon dialog is not open";
            EXPECT_EQ(PmQueryWindow(PmQueryModalWindow())->id, ULONG(IDD_LOGON));
            ASSERT_TRUE(QtTestTypeText(Control(IDC_USERID), "anna"));
            ASSERT_TRUE(QtTestTypeText(Control(IDC_PASSWORD), "s3cret"));
            EXPECT_EQ(QtTestFieldDisplayText(Control(IDC_PASSWORD)).find("s3cret"), std::string::npos);
            ASSERT_TRUE(QtTestPressButton(Control(DID_OK)));
        },
        []() {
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
            // docs/screenshot.png is made this way: VORLIX_SCREENSHOT names
            // where the picture of the window goes.
            if (const char* shot = getenv("VORLIX_SCREENSHOT")) {
                EXPECT_TRUE(QtTestGrab(hwndFrame, shot));
            }
            ASSERT_TRUE(QtTestKey(hwndClient, AF_CHAR | AF_CONTROL, 'Q'));
        },
    };
    QtTestReset();
    QtTestAnswerNextMessageBox(MBID_OK); /* "New User Added!" */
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

    EXPECT_EQ(VorlixMain(), 0);
    QtTestSetIdleHook(nullptr);
    // Every step ran, and the last one (Ctrl+Q) ended the program.
    EXPECT_TRUE(steps.empty()) << steps.size() << " steps were never taken";
    EXPECT_EQ(QtTestMessageBoxTexts(), std::vector<std::string>{"New User Added!"});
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

    fs::current_path(fs::temp_directory_path());
    fs::remove_all(folder);
}

} // namespace
