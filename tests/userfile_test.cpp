// SPDX-License-Identifier: GPL-3.0-or-later
// User files: the path of each date, the 1,820 bytes of a saved page, the
// text key, reading files the planner did not write, and failed saves.
#include <sys/file.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "calendar/calendar.h"
#include "daypage/slots.h"
#include "storage/pages/files.h"
#include "storage/pages/foldernames.h"
#include "storage/pages/pageconflicts.h"
#include "storage/pages/pageedit.h"
#include "storage/pages/pagemerge.h"
#include "storage/userfile.h"
#include "storage/userlock.h"
#include "file_call_counts.h"
#include "storage_scratch.h"

namespace {

class UserFileTest : public StorageTest {
protected:
    void SetUp() override
    {
        StorageTest::SetUp();
        ClearData();
    }

    /* Logs anna on with the given password, her directory made. */
    void AnnaWith(const char* password)
    {
        Type("anna", password);
        ASSERT_EQ(mkdir("anna", 0777), 0);
    }

    static void PutNote(int slot, LONG x, LONG y, const char* text)
    {
        DataLine[slot].ptl = {x, y};
        memset(DataLine[slot].text, 0, NOTE_SIZE);
        memcpy(DataLine[slot].text, text, strlen(text));
    }

    static int32_t Int32At(const Bytes& bytes, size_t offset)
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; i++) {
            v |= static_cast<uint32_t>(bytes[offset + i]) << (8 * i);
        }
        return static_cast<int32_t>(v);
    }

    static bool SlotIsEmpty(int slot)
    {
        const DataLineEntry& e = DataLine[slot];
        return e.ptl.x == EMPTY_POS && e.ptl.y == EMPTY_POS &&
               std::all_of(e.text, e.text + NOTE_SIZE, [](char c) { return c == ' '; });
    }
};

/* One record of a user file written by hand, text stored unscrambled (the
   key of an empty password is 0). */
static Bytes Record(int32_t index, int32_t x, int32_t y, const std::string& text)
{
    Bytes r(USERFILE_RECORD_SIZE, 0);
    for (int i = 0; i < 4; i++) {
        r[i] = static_cast<unsigned char>(static_cast<uint32_t>(index) >> (8 * i));
        r[4 + i] = static_cast<unsigned char>(static_cast<uint32_t>(x) >> (8 * i));
        r[8 + i] = static_cast<unsigned char>(static_cast<uint32_t>(y) >> (8 * i));
    }
    std::copy(text.begin(), text.end(), r.begin() + 12);
    return r;
}

static void Append(Bytes& to, const Bytes& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

TEST_F(UserFileTest, PathIsBuiltFromTheIdAndTheDate)
{
    struct Case {
        const char* id;
        int mon, mday, year;
        const char* path;
    };
    const Case cases[] = {
        {"anna", 0, 5, 96, "anna/a000596.dat"},
        {"Anna", 0, 5, 96, "Anna/A000596.dat"},
        {"anna", 11, 31, 1, "anna/a113101.dat"},
        {"abcdefgh", 6, 4, 44, "abcdefgh/a060444.dat"},
        {"\xC3\xA9ric", 2, 9, 0,
         "\xC3\xA9ric/\xC3\xA9"
         "020900.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Type(c.id, "pw");
        date_.tm_mon = c.mon;
        date_.tm_mday = c.mday;
        date_.tm_year = c.year;
        Changed = 1;
        LoadUserFile();
        ASSERT_NE(FileName, nullptr);
        EXPECT_STREQ(FileName, c.path);
        EXPECT_EQ(Changed, 0);
    }
    EXPECT_EQ(strlen("abcdefgh/a060444.dat"), 20u);
}

TEST_F(UserFileTest, LoadWithoutFileLeavesThePageEmpty)
{
    Type("anna", "pw");
    Changed = 1;
    LoadUserFile();
    EXPECT_STREQ(FileName, "anna/a000596.dat");
    EXPECT_EQ(Changed, 0);
    for (int k = 0; k < SLOT_COUNT; k++) {
        EXPECT_TRUE(SlotIsEmpty(k)) << k;
    }
    EXPECT_TRUE(HeadlessMessageTexts().empty());
}

TEST_F(UserFileTest, SavedPageHasEveryFieldAtItsOffset)
{
    AnnaWith("ab"); // key 0x61 + 0x62 = 0xC3
    const unsigned char key = 0xC3;
    LoadUserFile();
    PutNote(10, 60, 406, "Dentist \xE2\x80\x93 bring card");
    SaveUserFile();

    Bytes file = FileBytes("anna/a000596.dat");
    ASSERT_EQ(file.size(), static_cast<size_t>(USERFILE_SIZE));
    for (int k = 0; k < SLOT_COUNT; k++) {
        SCOPED_TRACE(k);
        size_t at = static_cast<size_t>(k) * USERFILE_RECORD_SIZE;
        EXPECT_EQ(Int32At(file, at), k);
        EXPECT_EQ(Int32At(file, at + 4), DataLine[k].ptl.x);
        EXPECT_EQ(Int32At(file, at + 8), DataLine[k].ptl.y);
        for (int i = 0; i < NOTE_SIZE; i++) {
            ASSERT_EQ(file[at + 12 + i], static_cast<unsigned char>(DataLine[k].text[i] + key))
                << i;
        }
    }
    // Spot checks of the golden bytes themselves.
    EXPECT_EQ(file[0], 0x00);
    EXPECT_EQ(file[4], 0x9D); // -99, least significant byte first
    EXPECT_EQ(file[7], 0xFF);
    EXPECT_EQ(file[12], static_cast<unsigned char>(' ' + key));
    EXPECT_EQ(file[10 * 140], 10);
    EXPECT_EQ(Int32At(file, 10 * 140 + 8), 406);
    EXPECT_EQ(file[10 * 140 + 12], static_cast<unsigned char>('D' + key));
    EXPECT_EQ(file[10 * 140 + 12 + 30], key); // a zero byte behind the note
}

TEST_F(UserFileTest, TextKeyComesFromTheFirstTwoPasswordBytes)
{
    struct Case {
        const char* password;
        unsigned char key;
    };
    const Case cases[] = {
        {"", 0x00}, {"a", 0x61}, {"ab", 0xC3}, {"ba", 0xC3}, {"abXYZ123", 0xC3}, {"\xC3\xA9", 0x6C},
    };
    AnnaWith("");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        Type("anna", c.password);
        std::filesystem::remove("anna/a000596.dat");
        ClearData();
        LoadUserFile();
        PutNote(0, 60, 20, "x");
        SaveUserFile();
        Bytes file = FileBytes("anna/a000596.dat");
        ASSERT_EQ(file.size(), static_cast<size_t>(USERFILE_SIZE));
        EXPECT_EQ(file[12], static_cast<unsigned char>('x' + c.key));
        EXPECT_EQ(file[140 + 12], static_cast<unsigned char>(' ' + c.key));
    }
}

TEST_F(UserFileTest, PageComesBackExactlyAndSavesAreRepeatable)
{
    AnnaWith("s3cret");
    LoadUserFile();
    PutNote(0, 60, 25, "Dinner");
    PutNote(12, 60, 457, "M\xC3\xB6te um acht");
    memset(DataLine[6].text, 'z', NOTE_SIZE - 1); // a 127-byte note
    DataLine[6].text[NOTE_SIZE - 1] = '\0';
    DataLine[6].ptl = {60, 250};
    DataLineEntry saved[SLOT_COUNT];
    memcpy(saved, DataLine, sizeof saved);

    SaveUserFile();
    EXPECT_EQ(memcmp(saved, DataLine, sizeof saved), 0) << "the save changed the page";
    Bytes first = FileBytes("anna/a000596.dat");
    SaveUserFile();
    EXPECT_EQ(FileBytes("anna/a000596.dat"), first);

    ClearData();
    LoadUserFile();
    EXPECT_EQ(memcmp(saved, DataLine, sizeof saved), 0);
    EXPECT_EQ(FolderNames("anna"), std::vector<std::string>{"a000596.dat"});
}

/* While the user's folder is held, as it is after the logon, a page is
   read with its open, one read, the status that tells it holds no more
   than a page, and its close; without it each load opens the folder too. */
TEST_F(UserFileTest, PagesOfAHeldFolderCostAnOpenAReadAStatusAndACloseEach)
{
    AnnaWith("pw");
    HoldUserFolder();
    const int days = 5;
    for (int day = 1; day <= days; day++) {
        date_.tm_mday = day;
        ClearData();
        LoadUserFile();
        PutNote(3, 60, 100, "Note");
        ASSERT_EQ(WriteUserFile(), FILEIO_OK);
    }
    for (int held = 1; held >= 0; held--) {
        SCOPED_TRACE(held ? "held" : "released");
        if (!held) {
            ReleaseUserFolder();
        }
        CountFileCalls();
        for (int day = 1; day <= days; day++) {
            date_.tm_mday = day;
            ClearData();
            ASSERT_EQ(LoadUserFile(), USERFILE_READ);
            EXPECT_STREQ(DataLine[3].text, "Note");
        }
        FileCalls = Real;
        EXPECT_EQ(Counted.folders + Counted.files + Counted.missing, (held ? 1 : 2) * days);
        EXPECT_EQ(Counted.read, days);
        EXPECT_EQ(Counted.close, (held ? 1 : 2) * days);
        EXPECT_EQ(Counted.fstat, days);
    }
}

/* A whole page of records as another program may write them: the empty
   records of every slot, with the records given put in their places. */
static Bytes PageOf(const std::vector<std::pair<int, Bytes>>& records)
{
    Bytes page;
    for (int k = 0; k < SLOT_COUNT; k++) {
        Append(page, Record(k, EMPTY_POS, EMPTY_POS, std::string(NOTE_SIZE, ' ')));
    }
    for (const auto& [k, record] : records) {
        std::copy(record.begin(), record.end(), page.begin() + k * USERFILE_RECORD_SIZE);
    }
    return page;
}

TEST_F(UserFileTest, WholePagesThePlannerDidNotWriteAreReadSafely)
{
    const std::string note = "note";
    // Records in another order: each goes to the slot it names.
    Type("anna", "");
    ASSERT_EQ(mkdir("anna", 0777), 0);
    PutFileBytes("anna/a000596.dat",
                 PageOf({{0, Record(7, 60, 145, note)},
                         {7, Record(0, 60, 5, note)},
                         {3, Record(9, 30, 185, note)},
                         {9, Record(3, EMPTY_POS, EMPTY_POS, std::string(NOTE_SIZE, ' '))}}));
    ClearData();
    EXPECT_EQ(LoadUserFile(), USERFILE_READ);
    for (int k = 0; k < SLOT_COUNT; k++) {
        if (k == 0 || k == 7 || k == 9) {
            EXPECT_STREQ(DataLine[k].text, "note") << k;
        } else {
            EXPECT_TRUE(SlotIsEmpty(k)) << k;
        }
    }
    EXPECT_EQ(DataLine[9].ptl.x, 30);

    // A filled slot without a zero byte is cut so that it ends in one, and
    // never inside a character.
    const std::string full(NOTE_SIZE, 'q');
    // 126 'q' then the two bytes of "é": no zero anywhere in the field.
    const std::string fullCut = std::string(NOTE_SIZE - 2, 'q') + "\xC3\xA9";
    struct Cut {
        std::string text;
        size_t kept;
    };
    for (const Cut& c : {Cut{full, NOTE_SIZE - 1}, Cut{fullCut, NOTE_SIZE - 2}}) {
        PutFileBytes("anna/a000596.dat", PageOf({{3, Record(3, 60, 100, c.text)}}));
        ClearData();
        LoadUserFile();
        EXPECT_EQ(strnlen(DataLine[3].text, NOTE_SIZE), c.kept);
        EXPECT_EQ(std::string(DataLine[3].text), c.text.substr(0, c.kept));
    }
    // An empty slot keeps its 128 spaces, which are no string.
    PutFileBytes("anna/a000596.dat", PageOf({}));
    ClearData();
    EXPECT_EQ(LoadUserFile(), USERFILE_READ);
    EXPECT_TRUE(SlotIsEmpty(3));
}

/* A file that is not a whole page, as a cut copy, a full disk or stray
   bytes leave it: nothing of it is shown, since a save of the records
   that could be read would drop the others; its notice says what is wrong
   and what to do, and no save writes over it. */
TEST_F(UserFileTest, DamagedPagesAreShownUnreadableAndNeverSavedOver)
{
    Type("anna", "");
    ASSERT_EQ(mkdir("anna", 0777), 0);
    std::vector<std::pair<int, Bytes>> notes;
    for (int k = 0; k < SLOT_COUNT; k++) {
        notes.push_back({k, Record(k, 60, 20 * k + 5, "note " + std::to_string(k))});
    }
    const Bytes whole = PageOf(notes);
    struct Case {
        std::string damage;
        Bytes file;
    };
    std::vector<Case> cases = {
        {"0 bytes, not 1820", {}},
        {"700 bytes, not 1820", Bytes(whole.begin(), whole.begin() + 700)},
        {"1819 bytes, not 1820", Bytes(whole.begin(), whole.end() - 1)},
        {"2120 bytes, not 1820", whole},
    };
    cases.back().file.resize(whole.size() + 300, 0xEE);
    /* The page with the index and the place of record 5 changed. */
    auto withRecord5 = [&](int32_t index, int32_t x, int32_t y) {
        Bytes b = whole;
        std::copy_n(Record(index, x, y, "").begin(), 12, b.begin() + 5 * USERFILE_RECORD_SIZE);
        return b;
    };
    for (int32_t index : {99, 13, -1, -99, 1 << 30}) {
        cases.push_back({"record 5: index " + std::to_string(index) + " out of range 0-12",
                         withRecord5(index, 60, 105)});
    }
    struct Place {
        int32_t x, y;
    };
    for (const Place& p : {Place{-1, 105}, Place{60, -7}, Place{EMPTY_POS, 105},
                           Place{60, EMPTY_POS}, Place{32768, 105}, Place{60, 1 << 30}}) {
        cases.push_back({"record 5: place " + std::to_string(p.x) + "," + std::to_string(p.y) +
                             " out of range 0-32767",
                         withRecord5(5, p.x, p.y)});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        PutFileBytes("anna/a000596.dat", c.file);
        ClearData();
        HeadlessClearMessageBoxes();
        EXPECT_EQ(LoadUserFile(), USERFILE_UNREADABLE);
        for (int k = 0; k < SLOT_COUNT; k++) {
            EXPECT_TRUE(SlotIsEmpty(k)) << k;
        }
        const std::string notice = std::string(UserFileUnreadable) +
                                   " anna/a000596.dat is damaged (" + c.damage +
                                   "): restore the file from a backup or move it away, then "
                                   "open the day again.";
        EXPECT_EQ(HeadlessMessageTexts(), std::vector<std::string>{notice});
        PutNote(5, 60, 105, "typed");
        EXPECT_EQ(SaveUserFile(), USERFILE_LEFT);
        EXPECT_EQ(FileBytes("anna/a000596.dat"), c.file);
        EXPECT_EQ(HeadlessMessageTexts(), (std::vector<std::string>{notice, notice}));
        EXPECT_EQ(RefreshUserFile(), 0);
        EXPECT_STREQ(DataLine[5].text, "typed");
    }
    // Restored, the page is read again when its day is opened again.
    PutFileBytes("anna/a000596.dat", whole);
    ClearData();
    EXPECT_EQ(LoadUserFile(), USERFILE_READ);
    EXPECT_STREQ(DataLine[5].text, "note 5");
}

/* A page read whole that is damaged by the time it is saved: the save
   fails, the damaged file stays as it is and the page as it was. */
TEST_F(UserFileTest, APageDamagedSinceItWasReadIsNotSavedOver)
{
    AnnaWith("pw");
    LoadUserFile();
    PutNote(5, 60, 105, "first");
    ASSERT_EQ(SaveUserFile(), USERFILE_SAVED);
    Bytes cut = FileBytes("anna/a000596.dat");
    cut.resize(700);
    PutFileBytes("anna/a000596.dat", cut);
    PutNote(5, 60, 105, "second");
    HeadlessClearMessageBoxes();
    EXPECT_EQ(SaveUserFile(), USERFILE_NOT_SAVED);
    EXPECT_EQ(HeadlessMessageTexts(),
              std::vector<std::string>{
                  "Error in Saving User File: anna/a000596.dat is damaged (700 bytes, not 1820). "
                  "The page stays as it is: restore the file from a backup or move it away, then "
                  "save again."});
    EXPECT_EQ(FileBytes("anna/a000596.dat"), cut);
    EXPECT_STREQ(DataLine[5].text, "second");
}

/* A failed save says why and what to do, and leaves the page as it was,
   to be saved again once the cause is gone: here the user folder that was
   moved away. */
TEST_F(UserFileTest, SaveWithoutUserFolderKeepsThePageAndSaysWhy)
{
    Type("anna", "pw");
    LoadUserFile();
    PutNote(5, 60, 105, "kept");
    EXPECT_EQ(SaveUserFile(), USERFILE_NOT_SAVED);
    EXPECT_EQ(HeadlessMessageTexts(),
              std::vector<std::string>{"Error in Saving User File: the folder anna is gone. The "
                                       "page stays as it is: put it back or make it again, then "
                                       "save again."});
    EXPECT_FALSE(std::filesystem::exists("anna"));
    EXPECT_STREQ(DataLine[5].text, "kept");
    ASSERT_EQ(mkdir("anna", 0700), 0);
    EXPECT_EQ(SaveUserFile(), USERFILE_SAVED);
    ClearData();
    LoadUserFile();
    EXPECT_STREQ(DataLine[5].text, "kept");
}

TEST_F(UserFileTest, FailedSaveKeepsTheOldFileAndThePageAndLeavesNoTemporaryFile)
{
    AnnaWith("pw");
    LoadUserFile();
    PutNote(5, 60, 200, "kept");
    SaveUserFile();
    const Bytes old = FileBytes("anna/a000596.dat");
    PutNote(5, 60, 200, "typed");
    const FileCallTable real = FileCalls;
    for (const SaveFault& fault : SaveFaults) {
        SCOPED_TRACE(fault.name);
        HeadlessClearMessageBoxes();
        fault.inject();
        EXPECT_EQ(SaveUserFile(), USERFILE_NOT_SAVED);
        FileCalls = real;
        const std::vector<std::string> texts = HeadlessMessageTexts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].rfind("Error in Saving User File: ", 0), 0u) << texts[0];
        EXPECT_EQ(FileBytes("anna/a000596.dat"), old);
        EXPECT_EQ(FolderNames("anna"), std::vector<std::string>{"a000596.dat"});
        EXPECT_STREQ(DataLine[5].text, "typed");
    }
    EXPECT_EQ(SaveUserFile(), USERFILE_SAVED);
    ClearData();
    LoadUserFile();
    EXPECT_STREQ(DataLine[5].text, "typed");
}

/* A user folder moved away while the planner holds it, and another made in
   its place: the save goes to the folder of the user's name, which
   vorlix-admin and the next start read. */
TEST_F(UserFileTest, ASaveGoesToTheFolderPutInPlaceOfTheOneHeld)
{
    AnnaWith("pw");
    HoldUserFolder();
    LoadUserFile();
    PutNote(5, 60, 105, "first");
    ASSERT_EQ(SaveUserFile(), USERFILE_SAVED);
    const Bytes first = FileBytes("anna/a000596.dat");
    ASSERT_EQ(rename("anna", "anna.old"), 0);
    ASSERT_EQ(mkdir("anna", 0700), 0);
    PutNote(6, 60, 125, "second");
    ASSERT_EQ(SaveUserFile(), USERFILE_SAVED);
    EXPECT_EQ(FileBytes("anna.old/a000596.dat"), first);
    ClearData();
    LoadUserFile();
    EXPECT_STREQ(DataLine[6].text, "second");
    // Moved away with none in its place: nothing is saved until it is back.
    const Bytes second = FileBytes("anna/a000596.dat");
    ASSERT_EQ(rename("anna", "anna.gone"), 0);
    PutNote(7, 60, 145, "third");
    EXPECT_EQ(SaveUserFile(), USERFILE_NOT_SAVED);
    EXPECT_EQ(FileBytes("anna.gone/a000596.dat"), second);
    ASSERT_EQ(rename("anna.gone", "anna"), 0);
    EXPECT_EQ(SaveUserFile(), USERFILE_SAVED);
    ClearData();
    LoadUserFile();
    EXPECT_STREQ(DataLine[7].text, "third");
}

} // namespace

/* A clock outside 1995-2094 gives a date whose two digits name the file of
   a date inside the window: 5 January 1970 and 5 January 2070 share
   a000570.dat. Such a date reads and writes no user file. */
TEST_F(UserFileTest, DateOutsideTheWindowNeitherReadsNorWritesAFile)
{
    AnnaWith("pw");
    date_.tm_year = 70;
    Is2000 = 1; // 2070
    LoadUserFile();
    PutNote(5, 60, 105, "2070 note");
    ASSERT_EQ(SaveUserFile(), 1);
    const Bytes of2070 = FileBytes("anna/a000570.dat");

    Is2000 = 0; // 1970
    ClearData();
    HeadlessClearMessageBoxes();
    EXPECT_EQ(LoadUserFile(), USERFILE_OUTSIDE);
    EXPECT_TRUE(SlotIsEmpty(5)) << "read the file of 2070";
    PutNote(5, 60, 105, "1970 note");
    EXPECT_EQ(SaveUserFile(), 0);
    EXPECT_EQ(HeadlessMessageTexts(), std::vector<std::string>{"Year Not Available!"});
    EXPECT_EQ(FileBytes("anna/a000570.dat"), of2070);
    Is2000 = 0;
}

/* A save makes a file only its owner can read, whatever the umask, and
   keeps the mode of a file it replaces. */
TEST_F(UserFileTest, NewFilesArePrivateAndSavesKeepTheMode)
{
    AnnaWith("pw");
    LoadUserFile();
    for (mode_t mask : {mode_t(0), mode_t(022), mode_t(0277)}) {
        SCOPED_TRACE(mask);
        std::filesystem::remove(FileName);
        mode_t before = umask(mask);
        ASSERT_EQ(SaveUserFile(), 1);
        umask(before);
        struct stat info;
        ASSERT_EQ(stat(FileName, &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u);
    }
    ASSERT_EQ(chmod(FileName, 0640), 0);
    ASSERT_EQ(SaveUserFile(), 1);
    struct stat info;
    ASSERT_EQ(stat(FileName, &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

namespace {

/* A slot holding text at the place y, or an empty one for nullptr. */
PageSlot SlotOf(const char* text, int32_t y = 215)
{
    PageSlot slot;
    memset(slot.text, text == nullptr ? ' ' : 0, PAGE_NOTE_SIZE);
    slot.x = text == nullptr ? PAGE_EMPTY_POS : 30;
    slot.y = text == nullptr ? PAGE_EMPTY_POS : y;
    if (text != nullptr) {
        memcpy(slot.text, text, strlen(text));
    }
    return slot;
}

/* The place and the text of the slot, to compare without the merge's own
   idea of sameness. */
std::string Shown(const PageSlot& slot)
{
    return std::to_string(slot.x) + "," + std::to_string(slot.y) + ":" +
           std::string(slot.text, strnlen(slot.text, PAGE_NOTE_SIZE));
}

} // namespace

TEST(PageMerge, EachSlotTakesTheSideThatChangedItAndABothSidedChangeKeepsThePage)
{
    /* A note is at 215 unless its text is followed by "@": then at 195, the
       same text moved to another place. */
    struct Case {
        const char *base, *page, *other, *merged;
        int conflict;
    } cases[] = {
        {"a", "a", "a", "a", 0},              // nobody changed it
        {"a", "mine", "a", "mine", 0},        // the page changed it
        {"a", "a", "theirs", "theirs", 0},    // the other side changed it
        {"a", "same", "same", "same", 0},     // both, to the same note
        {"a", "mine", "theirs", "mine", 1},   // both, to different notes
        {nullptr, nullptr, "new", "new", 0},  // a note added elsewhere
        {"a", "a", nullptr, nullptr, 0},      // a note emptied elsewhere
        {"a", nullptr, "theirs", nullptr, 1}, // emptied here, changed there
        {nullptr, "mine", "theirs", "mine", 1},
        {"a", "a", "a@", "a@", 0}, // the other side moved it
        {"a", "b", "a@", "b", 1},  // moved there, changed here
        {"a", "a@", "a", "a@", 0}, // moved here
    };
    auto slot = [](const char* text) {
        if (text == nullptr) {
            return SlotOf(nullptr);
        }
        const size_t len = strlen(text);
        return len > 0 && text[len - 1] == '@' ? SlotOf(std::string(text, len - 1).c_str(), 195)
                                               : SlotOf(text);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.base ? c.base : "-") + "/" + (c.page ? c.page : "-") + "/" +
                     (c.other ? c.other : "-"));
        Page base, page, other;
        for (int k = 0; k < PAGE_SLOTS; k++) {
            base.slot[k] = page.slot[k] = other.slot[k] = SlotOf(k == 4 ? "kept" : nullptr);
        }
        base.slot[7] = slot(c.base);
        page.slot[7] = slot(c.page);
        other.slot[7] = slot(c.other);
        int conflict[PAGE_SLOTS];
        EXPECT_EQ(MergePage(&base, &page, &other, conflict), c.conflict);
        EXPECT_EQ(conflict[7], c.conflict);
        EXPECT_EQ(Shown(page.slot[7]), Shown(slot(c.merged)));
        EXPECT_EQ(Shown(page.slot[4]), Shown(SlotOf("kept")));
    }
}

/* Where the page keeps its note over one that another writer put into the
   same slot since the load (met by the save, by a reload before it, or
   typed over in the note dialog), the save keeps the other note in the
   conflict record, scrambled, and the notice says so; nothing is kept
   where the other writer emptied the slot or the page holds its note. */
TEST_F(UserFileTest, ASaveKeepsTheNotesItWritesOverInTheConflictRecord)
{
    enum Met { AT_SAVE, AT_RELOAD, IN_DIALOG };
    struct Case {
        const char* name;
        Met met;
        const char* theirs; /* nullptr: emptied */
        const char* mine;
        const char* kept; /* nullptr: nothing */
        const char* notice;
    };
    const Case cases[] = {
        {"both changed, met by the save", AT_SAVE, "Theirs", "Mine", "Theirs", "kept too"},
        {"both changed, met by a reload", AT_RELOAD, "Theirs", "Mine", "Theirs", "kept too"},
        {"emptied by the other side", AT_SAVE, nullptr, "Mine", nullptr, "(no note)"},
        {"changed alike", AT_SAVE, "Same", "Same", nullptr, nullptr},
        {"typed over in the note dialog", IN_DIALOG, "Theirs", "Mine", "Theirs",
         "while its note dialog was open: 10:00A \"Theirs\". The row keeps"},
        {"the other note typed again in the dialog", IN_DIALOG, "Theirs", "Theirs", nullptr,
         "while its note dialog was open: 10:00A \"Theirs\"."},
    };
    const int slot = 10; /* the 10:00A row */
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("anna");
        HeadlessReset();
        ClearData();
        AnnaWith("s3cret");
        LoadUserFile();
        PutNote(slot, 60, 55, "Agreed");
        ASSERT_EQ(SaveUserFile(), 1);
        // Another writer of the day, with the same key.
        PageStore other;
        other.id = "anna";
        other.key = PageKey::OfPassword("s3cret");
        PageEdit theirs;
        EmptyPage(&theirs.page);
        ASSERT_EQ(LoadPageEdit(&other, ltime, 1, &theirs), PAGE_READ);
        theirs.page.slot[slot] = SlotOf(c.theirs, 55);
        if (c.theirs != nullptr) {
            theirs.page.slot[slot].x = 60;
        }
        if (c.met == IN_DIALOG) {
            // The dialog opens on the row, the other side writes, the
            // unchanged page takes it, and the dialog's note is accepted.
            pos.y = 0;
            NoteDlgSlot = slot;
            NoteDlgLine = DataLine[slot];
            ASSERT_EQ(WritePageEdit(&other, &theirs), FILEIO_OK);
            ASSERT_EQ(RefreshUserFile(), 1);
            ASSERT_EQ(NoteDlgRowChanged(), 1);
            ShowNotice(NoteRowChangedNotice(slot, c.mine).c_str());
            PutNote(slot, 60, 55, c.mine);
        } else {
            PutNote(slot, 60, 55, c.mine);
            Changed = 1;
            ASSERT_EQ(WritePageEdit(&other, &theirs), FILEIO_OK);
            if (c.met == AT_RELOAD) {
                ASSERT_EQ(RefreshUserFile(), 1);
                TellConflicts();
            }
        }
        ASSERT_EQ(SaveUserFile(), 1);
        EXPECT_EQ(std::string(DataLine[slot].text), c.mine);
        std::vector<PageConflict> kept;
        ASSERT_EQ(ReadPageConflicts(UserPageStore(), &kept), FILEIO_OK);
        if (c.kept == nullptr) {
            EXPECT_TRUE(kept.empty());
            EXPECT_FALSE(std::filesystem::exists("anna/" PAGE_CONFLICTS_NAME));
        } else {
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_EQ(kept[0].slot, slot);
            EXPECT_EQ(std::string(kept[0].other.text), c.kept);
            EXPECT_EQ(kept[0].date.tm_mday, 5);
            struct stat info;
            ASSERT_EQ(stat("anna/" PAGE_CONFLICTS_NAME, &info), 0);
            EXPECT_EQ(info.st_mode & 07777, 0600u);
            const Bytes bytes = FileBytes("anna/" PAGE_CONFLICTS_NAME);
            EXPECT_EQ(std::search(bytes.begin(), bytes.end(), c.kept, c.kept + strlen(c.kept)),
                      bytes.end())
                << "the note stands in clear text";
        }
        const std::vector<std::string> shown = HeadlessMessageTexts();
        const int told = std::count_if(shown.begin(), shown.end(), [&](const std::string& text) {
            return c.notice != nullptr && text.find(c.notice) != std::string::npos;
        });
        EXPECT_EQ(told, c.notice != nullptr ? 1 : 0);
    }
}

/* The lock of the user folder: nested takings, another holder waited for,
   and a folder put in the noted one's place (a change of password) that a
   writer with the old key must not write into. */
TEST_F(UserFileTest, UserFolderLockNestsAndRefusesAFolderPutInPlaceOfTheNotedOne)
{
    AnnaWith("pw");
    NoteUserFolder();
    ASSERT_EQ(LockUserFolder(), 1);
    ASSERT_EQ(LockUserFolder(), 1);
    UnlockUserFolder();
    // Still held: another open file of the folder cannot take it.
    int other = open("anna", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(other, 0);
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
    UnlockUserFolder();
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    close(other);

    ASSERT_EQ(rename("anna", "anna.old"), 0);
    ASSERT_EQ(mkdir("anna", 0700), 0);
    errno = 0;
    EXPECT_EQ(LockUserFolder(), 0);
    EXPECT_EQ(errno, ESTALE);
    LoadUserFile();
    PutNote(10, 30, 205, "Old key");
    EXPECT_EQ(WriteUserFile(), FILEIO_FAILED);
    EXPECT_EQ(errno, ESTALE);
    EXPECT_TRUE(std::filesystem::is_empty("anna"));
    // Noted again (a new logon), the new folder is the user's.
    NoteUserFolder();
    EXPECT_EQ(WriteUserFile(), FILEIO_OK);
}
