// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing of the day page, read back from the client window's display
// list: the ruled lines, the hour labels, the heading and the notes, with
// their exact coordinates, colours and character boxes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "calendar/calendar.h"
#include "daypage/drawing.h"
#include "daypage/slots.h"
#include "pm/core/driver.h"
#include "pm/headless/headless.h"
#include "state/state.h"

namespace {

// Leaves every message to the default procedure, so the page reaches the window only when a test
// calls Draw.
MRESULT EXPENTRY PlainWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Gives each test a window with a presentation space, a fixed date and cleared slots. The colour
// of a text tells what it is: blue for an hour label, green for the heading, black for a note.
class DrawingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The value of lt below is midnight UTC (9312 days of 86400 seconds), so in a zone west of
        // Greenwich the local date would still be 30 June. tzset makes the changed TZ take effect.
        setenv("TZ", "UTC", 1);
        tzset();
        HeadlessReset();
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        WinRegisterClass(hab, "DrawingTest", PlainWndProc, 0, 0);
        ULONG flags = FCF_TITLEBAR;
        frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "DrawingTest", "", 0, NULLHANDLE, 0,
                                   &client);
        ASSERT_NE(client, NULLHANDLE);
        // PU_PELS makes the units pixels, which the expected coordinates rely on. GPIA_ASSOC ties
        // the space to the client window's device context, so that what is drawn in hps belongs to
        // client.
        hps = GpiCreatePS(hab, WinOpenWindowDC(client), &page, PU_PELS | GPIA_ASSOC);
        ASSERT_NE(hps, NULLHANDLE);
        lt = 804556800; /* 1 July 1995, a Saturday */
        SetToday();
        ClearData();
    }

    void TearDown() override
    {
        // Released in the reverse order of SetUp: the space before its window, the queue before
        // the anchor block.
        GpiDestroyPS(hps);
        WinDestroyWindow(frame);
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }

    // Paints one page, 400 high and xRight wide, and returns its items in drawing order without
    // the fills. It erases first because tests that draw repeatedly count the items of a single
    // page.
    std::vector<PmDisplayItem> Draw(LONG xRight)
    {
        GpiErase(hps);
        RECTL rect = {0, 0, xRight, 400};
        DrawNoteBook(hps, rect);
        std::vector<PmDisplayItem> items;
        for (const PmDisplayItem& item : HeadlessDisplayList(client)) {
            if (item.op != PmDisplayItem::FILL) {
                items.push_back(item);
            }
        }
        return items;
    }

    static std::vector<PmDisplayItem> Texts(const std::vector<PmDisplayItem>& items, LONG color)
    {
        std::vector<PmDisplayItem> texts;
        for (const PmDisplayItem& item : items) {
            // An empty string shows nothing, whether or not it is listed.
            if (item.op == PmDisplayItem::TEXT && item.color == color && !item.text.empty()) {
                texts.push_back(item);
            }
        }
        return texts;
    }

    HWND frame = NULLHANDLE;
    HWND client = NULLHANDLE;
    HPS hps = NULLHANDLE;
    SIZEL page = {0, 0};
};

// Line i is the top edge of slot i, which spans 20 * i to 20 * (i + 1); the last one is at 260.
// Drawing must also leave the right-hand ends in ptlarray, the heading's position in savptl and
// black as the current colour.
TEST_F(DrawingTest, RulesThirteenLinesToTheRightEdgeAndRecordsThem)
{
    std::vector<PmDisplayItem> items = Draw(645);
    std::vector<PmDisplayItem> lines;
    for (const PmDisplayItem& item : items) {
        if (item.op == PmDisplayItem::LINE) {
            lines.push_back(item);
        }
    }
    ASSERT_EQ(lines.size(), 13u);
    for (int i = 0; i < 13; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i].color, CLR_BLACK);
        EXPECT_EQ(lines[i].from.x, 0);
        EXPECT_EQ(lines[i].from.y, 20 * (i + 1));
        EXPECT_EQ(lines[i].to.x, 645);
        EXPECT_EQ(lines[i].to.y, 20 * (i + 1));
        EXPECT_EQ(ptlarray[i].x, 645);
        EXPECT_EQ(ptlarray[i].y, 20 * (i + 1));
    }
    EXPECT_EQ(savptl.x, 128);
    EXPECT_EQ(savptl.y, 275);
    EXPECT_EQ(GpiQueryColor(hps), CLR_BLACK);
}

// Labels run from the top while slots count from the bottom, so label k belongs to slot 12 - k: "
// 8:00A" is at 245 = 20 * 12 + 5 and " 8:00P" at 5, in slot 0.
TEST_F(DrawingTest, LabelsTheHoursInBlueFromTheTopRowDown)
{
    static const char* const labels[13] = {" 8:00A", " 9:00A", "10:00A", "11:00A", "12:00P",
                                           " 1:00P", " 2:00P", " 3:00P", " 4:00P", " 5:00P",
                                           " 6:00P", " 7:00P", " 8:00P"};
    std::vector<PmDisplayItem> blue = Texts(Draw(645), CLR_BLUE);
    ASSERT_EQ(blue.size(), 13u);
    for (int k = 0; k < 13; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(blue[k].text, labels[k]);
        EXPECT_EQ(blue[k].from.x, 5);
        EXPECT_EQ(blue[k].from.y, 245 - 20 * k);
    }
}

TEST_F(DrawingTest, HeadingUsesTheLargeBoxOnlyAndRestoresIt)
{
    SIZEF before;
    // Read once, ahead of all the cases, so a large box left behind by one drawing also shows up
    // in the next.
    GpiQueryCharBox(hps, &before);
    struct Case {
        LONG xRight;
        LONG headingX;
    } cases[] = {{645, 128}, {9, 0}, {1000, 200}};
    // The expected positions fit xRight / 10 * 2 in whole numbers: 645 gives 64 * 2 = 128 (not
    // 129), 9 gives 0 and 1000 gives 200.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xRight);
        std::vector<PmDisplayItem> items = Draw(c.xRight);
        std::vector<PmDisplayItem> green = Texts(items, CLR_GREEN);
        ASSERT_EQ(green.size(), 1u);
        EXPECT_EQ(green[0].text, "SATURDAY JULY 1, 1995");
        EXPECT_EQ(green[0].from.x, c.headingX);
        EXPECT_EQ(green[0].from.y, 275);
        EXPECT_EQ(green[0].box.cx, MAKEFIXED(8, 0));
        EXPECT_EQ(green[0].box.cy, MAKEFIXED(40, 0));
        std::vector<PmDisplayItem> labels = Texts(items, CLR_BLUE);
        ASSERT_EQ(labels.size(), 13u);
        for (const PmDisplayItem& label : labels) {
            EXPECT_EQ(label.box.cx, before.cx);
            EXPECT_EQ(label.box.cy, before.cy);
        }
        SIZEF after;
        GpiQueryCharBox(hps, &after);
        EXPECT_EQ(after.cx, before.cx);
        EXPECT_EQ(after.cy, before.cy);
    }
}

TEST_F(DrawingTest, NotesAreDrawnWholeAndEmptySlotsDrawNothing)
{
    struct Case {
        int slot;
        std::string note;
        std::string drawn;
    } cases[] = {
        {0, std::string(60, 'a'), std::string(60, 'a')},
        {3, std::string(127, 'b'), std::string(127, 'b')},
        {7, "Dentist", "Dentist"},
        /* 126 ASCII bytes and a two-byte character: the character does not
           fit whole into the field and is left out. */
        {9, std::string(126, 'c') + "\xc3\xa9", std::string(126, 'c')},
    };
    for (const Case& c : cases) {
        // Five pixels above the slot's lower line, so the position falls inside the slot: slot 3
        // gives 65, between 60 and 80.
        pos.y = 20 * c.slot + 5;
        // Clicks are mapped by the ruled lines as painted.
        Draw(645);
        FindLocofData(c.note.c_str());
    }
    pos.y = 20 * 11 + 5;
    FindLocofData(""); /* a filled slot with an empty note */

    // The ruled lines are black too, but Texts keeps text items only.
    std::vector<PmDisplayItem> notes = Texts(Draw(645), CLR_BLACK);
    ASSERT_EQ(notes.size(), 4u);
    for (size_t i = 0; i < notes.size(); i++) {
        SCOPED_TRACE(i);
        // Notes are matched to cases by index, so the cases must stay in the order of drawing,
        // here by rising slot.
        EXPECT_EQ(notes[i].text, cases[i].drawn);
        EXPECT_EQ(notes[i].from.x, 60);
        EXPECT_EQ(notes[i].from.y, 20 * cases[i].slot + 5);
    }
}

/* What a screen reader and the keyboard go through: the heading, and the
   thirteen rows from the bottom up, each its label and its note (a note of
   blanks reads as nothing). */
TEST_F(DrawingTest, PageReadsAsTheHeadingAndThirteenLabelledRows)
{
    // Slot 10 is the 10:00A row and slot 2 the 6:00P row, by the same count from the bottom as the
    // labels.
    pos.y = 20 * 10 + 5;
    Draw(645);
    FindLocofData("Dentist");
    pos.y = 20 * 2 + 5;
    FindLocofData("   ");
    // The page painted above predates both notes, so it is drawn again before it is queried.
    Draw(645);

    // Hides the fixture's member of the same name, which is the size given to GpiCreatePS.
    PmPage page;
    ASSERT_TRUE(PmQueryPage(client, &page));
    EXPECT_EQ(page.heading, "SATURDAY JULY 1, 1995");
    // Bottom row first, with the leading blank of the drawn labels gone: " 8:00P" reads as
    // "8:00P".
    const std::vector<std::string> rows = {
        "8:00P", "7:00P",  "6:00P",  "5:00P",          "4:00P", "3:00P", "2:00P",
        "1:00P", "12:00P", "11:00A", "10:00A Dentist", "9:00A", "8:00A",
    };
    ASSERT_EQ(page.rows.size(), rows.size());
    for (size_t i = 0; i < rows.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(page.rows[i].text, rows[i]);
        EXPECT_EQ(page.rows[i].yBottom, LONG(20 * i));
        EXPECT_EQ(page.rows[i].yTop, LONG(20 * i + 20));
    }
}

} // namespace
