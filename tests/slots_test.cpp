// SPDX-License-Identifier: GPL-3.0-or-later
// The hour slots: emptying the page, which clicks lie in the ruled area,
// and which row a click chooses for the preset and for storing a note.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "daypage/slots.h"
#include "pm/headless/headless.h"
#include "state/ids.h"

namespace {

/* A client area as wide as this, painted: line i at y = 20 (i + 1). */
const LONG kRight = 640;

void PaintLines()
{
    for (int i = 0; i < SLOT_COUNT; i++) {
        ptlarray[i].x = kRight;
        ptlarray[i].y = 20 * (i + 1);
    }
}

// Leaves the position in the global pos, where InBoundry, FindLocofData and GetData pick it up. It
// stays there until the next Click, so one click can serve several calls.
void Click(LONG x, LONG y)
{
    pos.x = x;
    pos.y = y;
}

/* The note text of a slot up to its first zero, at most the field. */
std::string Note(int slot)
{
    return std::string(DataLine[slot].text, strnlen(DataLine[slot].text, NOTE_SIZE));
}

class SlotsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lines and slots are globals that outlive a test, so both are put back to a known
        // state before each one.
        memset(ptlarray, 0, sizeof ptlarray);
        ClearData();
        PaintLines();
        Click(0, 0);
    }

    /* Fills every slot i with the note "note i" through a click on its row. */
    static void FillAll()
    {
        for (int i = 0; i < SLOT_COUNT; i++) {
            // The middle of row i, clear of both lines: slot 3 is clicked at y = 70, between 60
            // and 80.
            Click(10, 20 * i + 10);
            FindLocofData(("note " + std::to_string(i)).c_str());
        }
    }

    // An empty slot has EMPTY_POS in both coordinates and a field full of spaces. A stored empty
    // note differs: it has a real position and a field of zeros.
    static void ExpectEmpty(int slot)
    {
        EXPECT_EQ(DataLine[slot].ptl.x, EMPTY_POS);
        EXPECT_EQ(DataLine[slot].ptl.y, EMPTY_POS);
        EXPECT_EQ(std::string(DataLine[slot].text, NOTE_SIZE), std::string(NOTE_SIZE, ' '));
    }
};

TEST_F(SlotsTest, ClearDataEmptiesEverySlot)
{
    FillAll();
    ClearData();
    for (int i = 0; i < SLOT_COUNT; i++) {
        SCOPED_TRACE(i);
        ExpectEmpty(i);
    }
}

// Inside means strictly between 0 and the last line, so 1 and 259 count while 0 and 260 don't. x
// plays no part.
TEST_F(SlotsTest, InBoundryAdmitsOnlyTheRuledAreaWhateverX)
{
    const struct {
        LONG y;
        int inside;
    } cases[] = {
        {0, 0}, {1, 1}, {20, 1}, {100, 1}, {259, 1}, {260, 0}, {261, 0}, {65535, 0},
    };
    for (const auto& c : cases) {
        for (LONG x : {0, 300, 65535}) {
            SCOPED_TRACE(::testing::Message() << "x " << x << " y " << c.y);
            Click(x, c.y);
            EXPECT_EQ(InBoundry(), c.inside);
        }
    }
}

TEST_F(SlotsTest, BeforeTheFirstPaintNoClickIsInsideAndNothingIsStored)
{
    // Undoes the painting from SetUp. With all lines at 0 there is no row to choose, and the note
    // must be dropped without touching a slot.
    memset(ptlarray, 0, sizeof ptlarray);
    for (LONG y : {0, 1, 5, 100, 259, 65535}) {
        Click(10, y);
        EXPECT_EQ(InBoundry(), 0) << y;
        FindLocofData("lost");
    }
    for (int i = 0; i < SLOT_COUNT; i++) {
        ExpectEmpty(i);
    }
}

TEST_F(SlotsTest, StoringChoosesTheRowBelowTheLowestLineAboveTheClick)
{
    // When storing, a line belongs to the row below it: y = 19 gives slot 0 and y = 20 slot 1. y =
    // 0 still stores in slot 0 although InBoundry rejects it, and from the last line at 260 on the
    // note is dropped.
    const struct {
        LONG y;
        int slot; /* -1: dropped */
    } cases[] = {
        {0, 0},   {5, 0},    {19, 0},   {20, 1},   {39, 1},   {100, 5},
        {119, 5}, {240, 12}, {250, 12}, {259, 12}, {260, -1}, {300, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "y " << c.y);
        ClearData();
        Click(500, c.y);
        FindLocofData("meeting");
        for (int i = 0; i < SLOT_COUNT; i++) {
            if (i != c.slot) {
                ExpectEmpty(i);
                continue;
            }
            // The text position depends on the row and not on the click: x is 60 although the
            // click was at 500, and y is 5 past the row's upper line, so slot 5 gets 105.
            EXPECT_EQ(DataLine[i].ptl.x, 60);
            EXPECT_EQ(DataLine[i].ptl.y, 20 * i + 5);
            EXPECT_EQ(Note(i), "meeting");
        }
    }
}

class PresetTest : public SlotsTest {
protected:
    void SetUp() override
    {
        // The base part comes first because it clears and paints the slots that the presets are
        // read from.
        SlotsTest::SetUp();
        HeadlessReset();
        hab = WinInitialize(0);
        ASSERT_NE(hab, NULLHANDLE);
        hmq = WinCreateMsgQueue(hab, 0);
        ASSERT_NE(hmq, NULLHANDLE);
        ASSERT_TRUE(WinSetModuleResources(NULLHANDLE, kResources, 1));
    }

    void TearDown() override
    {
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }

    /* Opens the entry dialog after the click at y, lets GetData preset it
       and returns what the entry field holds. */
    static std::string PresetAt(LONG y)
    {
        Click(10, y);
        HWND dialog = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, NULLHANDLE,
                                 IDD_DATAENTRY, nullptr);
        EXPECT_NE(dialog, NULLHANDLE);
        // Must come before GetData, since a preset longer than the field's default limit would
        // otherwise be cut.
        WinSendDlgItemMsg(dialog, IDC_NOTETEXT, EM_SETTEXTLIMIT, MPFROMSHORT(NOTE_SIZE), MPVOID);
        GetData(dialog);
        // The spare bytes let a preset that is too long show up in the comparison.
        char text[NOTE_SIZE + 8] = {};
        WinQueryDlgItemText(dialog, IDC_NOTETEXT, sizeof text, text);
        WinDestroyWindow(dialog);
        return text;
    }

    static HAB hab;
    static HMQ hmq;
    static const DLGITEMTEMPLATE kItems[1];
    static const DLGTEMPLATE kDialog;
    static const RESOURCE kResources[1];
};

HAB PresetTest::hab = NULLHANDLE;
HMQ PresetTest::hmq = NULLHANDLE;
const DLGITEMTEMPLATE PresetTest::kItems[1] = {
    {WC_ENTRYFIELD, "", IDC_NOTETEXT, ES_LEFT | ES_AUTOSCROLL | WS_VISIBLE, 8, 8, 200, 12},
};
const DLGTEMPLATE PresetTest::kDialog = {
    IDD_DATAENTRY, "", FCF_DLGBORDER, FS_DLGBORDER, WS_VISIBLE, 0, 0, 220, 40, 0, 1, kItems,
};
const RESOURCE PresetTest::kResources[1] = {{RT_DIALOG, IDD_DATAENTRY, &kDialog}};

TEST_F(PresetTest, PresetChoosesTheRowStrictlyBetweenItsLines)
{
    FillAll();
    // Presetting is stricter than storing. A click right on a line, such as y = 20 or 100, presets
    // nothing, while FindLocofData would put the note in the row below that line. y = 21 presets
    // note 1.
    const struct {
        LONG y;
        const char* preset;
    } cases[] = {
        {0, "note 0"},    {5, "note 0"},    {19, "note 0"},  {20, ""},
        {21, "note 1"},   {100, ""},        {101, "note 5"}, {240, ""},
        {250, "note 12"}, {259, "note 12"}, {260, ""},       {300, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PresetAt(c.y), c.preset) << "y " << c.y;
    }
}

TEST_F(PresetTest, AClickOnALineOpensEmptyAndReplacesTheRowAbove)
{
    Click(10, 110);
    FindLocofData("an old note that is rather long");
    // PresetAt leaves the click at y = 100, so the next FindLocofData stores there, in slot 5,
    // where y = 110 had put the old note.
    EXPECT_EQ(PresetAt(100), "");
    FindLocofData("new");
    EXPECT_EQ(DataLine[5].ptl.x, 60);
    EXPECT_EQ(DataLine[5].ptl.y, 105);
    // The rest of the field must be zeros, or the tail of the longer old note would remain behind
    // the new one.
    EXPECT_EQ(std::string(DataLine[5].text, NOTE_SIZE), "new" + std::string(NOTE_SIZE - 3, '\0'));
    ExpectEmpty(4);
}

TEST_F(PresetTest, AnEmptyNoteFillsItsSlotAndPresetsEmpty)
{
    Click(10, 150);
    FindLocofData("");
    // The slot now counts as used: y = 150 is row 7, and its text starts at 7 * 20 + 5 = 145.
    EXPECT_EQ(DataLine[7].ptl.x, 60);
    EXPECT_EQ(DataLine[7].ptl.y, 145);
    EXPECT_EQ(std::string(DataLine[7].text, NOTE_SIZE), std::string(NOTE_SIZE, '\0'));
    EXPECT_EQ(PresetAt(150), "");
    // An empty slot is not preset with its spaces either.
    EXPECT_EQ(PresetAt(170), "");
}

TEST_F(PresetTest, ALoadedNoteWithoutTerminatorPresetsAWholeField)
{
    // Written straight into the slot, since FindLocofData would have added a terminator. y = 70
    // lies in row 3.
    DataLine[3].ptl.x = 60;
    DataLine[3].ptl.y = 65;
    memset(DataLine[3].text, 'x', NOTE_SIZE);
    // One byte of the field goes to the terminator, so the last x is lost and nothing past the
    // field is read.
    EXPECT_EQ(PresetAt(70), std::string(NOTE_SIZE - 1, 'x'));
}

TEST(NoteFieldTest, NotesAreCutToWholeCharactersWithinTheField)
{
    const std::string e = "\xC3\xA9";        /* é, two bytes */
    const std::string euro = "\xE2\x82\xAC"; /* €, three bytes */
    // At most 127 bytes are stored, and a character that would cross that end is dropped whole.
    // 126 letters and é make 128 bytes, so é goes; 124 letters and € make 127 and fit.
    const struct {
        std::string typed;
        std::string stored;
    } cases[] = {
        {std::string(128, 'a'), std::string(127, 'a')},
        {std::string(127, 'a'), std::string(127, 'a')},
        {std::string(126, 'a') + e, std::string(126, 'a')},
        {std::string(125, 'a') + e, std::string(125, 'a') + e},
        {std::string(125, 'a') + euro, std::string(125, 'a')},
        {std::string(124, 'a') + euro, std::string(124, 'a') + euro},
        {"Zahnarzt " + euro + " 40", "Zahnarzt " + euro + " 40"},
    };
    // This test has no fixture, so it paints the lines itself. Without them FindLocofData would
    // store nothing.
    PaintLines();
    for (const auto& c : cases) {
        ClearData();
        Click(0, 50);
        FindLocofData(c.typed.c_str());
        const std::string field(DataLine[2].text, NOTE_SIZE);
        EXPECT_EQ(field, c.stored + std::string(NOTE_SIZE - c.stored.size(), '\0'))
            << c.typed.size() << " bytes";
    }
}

} // namespace
