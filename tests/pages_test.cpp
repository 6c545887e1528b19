// SPDX-License-Identifier: GPL-3.0-or-later
// The library of pages on its own: a page file that is not a whole page,
// of every shape that a cut copy, a full disk or stray bytes leave, is an
// unreadable page to every reader and writer, with the reason.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "storage/pages/pageedit.h"
#include "storage/pages/pageevents.h"
#include "storage/pages/pagestore.h"

namespace {

// Drives the library of pages through real files and compares its results, errno and damage texts
// with exact expectations. The fixture gives a test a temporary folder as current directory, with
// a user's folder, a key and a date in it. The tests let the library write a good page or record
// of events, change its bytes behind the library's back, and then read, load or write again. The
// cases build on a file the library has just written, so the good write must come before the
// damage. PageFaults alone is tested on a buffer in memory, without the fixture.
typedef std::vector<unsigned char> Bytes;

// The tests name files relative to the current directory, which belongs to the whole process.
// SetUp moves into the new folder and TearDown moves back, so tests of this fixture cannot share a
// process at the same time.
class PagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Taken before the chdir: it is the way back for TearDown, and it makes folder_ an
        // absolute path that still holds after the directory changes.
        home_ = std::filesystem::current_path();
        // A writable array, not a pointer to a literal, because mkdtemp replaces the six X in
        // place with the name it made.
        char name[] = "pages.XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder_ = home_ / name;
        ASSERT_EQ(chdir(folder_.c_str()), 0);
        ASSERT_EQ(mkdir("anna", 0700), 0);
        store_.id = "anna";
        store_.key = PageKey::OfPassword("pw");
        // tm_mon stays 0 from the initialiser of date_, and tm_year counts from 1900, so the date
        // is January 5, 1996. The file names carry it as 000596: month 00, day 05, year 96.
        date_.tm_mday = 5;
        date_.tm_year = 96;
    }

    void TearDown() override
    {
        // The folder is left before it is removed; otherwise the process would stand in a deleted
        // directory and the next SetUp could not find its current path.
        ASSERT_EQ(chdir(home_.c_str()), 0);
        std::filesystem::remove_all(folder_);
    }

    static Bytes FileBytes(const char* path)
    {
        // A file that cannot be opened gives no bytes, just as an empty one does, so callers that
        // must tell the two apart check the size or the existence themselves.
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static void PutFileBytes(const char* path, const Bytes& bytes)
    {
        // The stream closes when the function returns, so the bytes are flushed to the file before
        // the library opens it.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    PageStore store_;
    struct tm date_ = {};

private:
    std::filesystem::path home_;
    std::filesystem::path folder_;
};

/* The four bytes of value at offset of bytes, least significant first. */
void PutInt32(Bytes* bytes, size_t offset, int32_t value)
{
    // The cast to unsigned comes before the shift, so a negative value is stored as two's
    // complement: -7 is 0xFFFFFFF9 and gives the bytes F9 FF FF FF. The vector does not grow;
    // offset + 3 must lie inside it.
    for (int i = 0; i < 4; i++) {
        (*bytes)[offset + i] = static_cast<unsigned char>(static_cast<uint32_t>(value) >> (8 * i));
    }
}

TEST_F(PagesTest, APageThatIsNotWholeIsUnreadableWithItsReason)
{
    // A page of thirteen notes, as the library writes it.
    PageEdit edit;
    EmptyPage(&edit.page);
    // The date is passed to the load and not to the write, so an edit is loaded even when no page
    // exists yet. PAGE_MISSING is the good result here, and the write below then makes the file.
    ASSERT_EQ(LoadPageEdit(&store_, &date_, 1, &edit), PAGE_MISSING);
    for (int k = 0; k < PAGE_SLOTS; k++) {
        PageSlot* slot = &edit.page.slot[k];
        slot->x = PageNoteX();
        slot->y = PageNoteY(k);
        // Clears the whole field first, so that the bytes behind the short text are zeros and not
        // leftovers.
        memset(slot->text, 0, PAGE_NOTE_SIZE);
        snprintf(slot->text, PAGE_NOTE_SIZE, "note %d", k);
    }
    ASSERT_EQ(WritePageEdit(&store_, &edit), FILEIO_OK);
    const char* path = "anna/a000596.dat";
    const Bytes whole = FileBytes(path);
    ASSERT_EQ(whole.size(), static_cast<size_t>(PAGE_FILE_SIZE));

    struct Case {
        const char* shape;
        Bytes file;
        std::string damage;
    };
    // The 1820 bytes are 13 records of 140. The cut at 700 falls exactly between records 4 and 5,
    // so the records left are whole and the size alone tells the damage.
    std::vector<Case> cases = {
        {"empty", {}, "0 bytes, not 1820"},
        {"cut", Bytes(whole.begin(), whole.begin() + 700), "700 bytes, not 1820"},
        {"too long", whole, "1821 bytes, not 1820"},
        {"index 99", whole, "record 5: index 99 out of range 0-12"},
        {"place out of range", whole, "record 5: place 60,-7 out of range 0-32767"},
    };
    // The entries that start as copies of the whole page get their one fault here, by position in
    // the list; a case put in between shifts these numbers. In a record the index is at byte 0,
    // the place across at 4 and the place up at 8, so -7 changes the second number and the 60
    // stays.
    cases[2].file.push_back(0);
    PutInt32(&cases[3].file, 5 * PAGE_RECORD_SIZE, 99);
    PutInt32(&cases[4].file, 5 * PAGE_RECORD_SIZE + 8, -7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        PutFileBytes(path, c.file);
        Page page;
        char name[PAGE_PATH_SIZE];
        EXPECT_EQ(ReadPage(&store_, &date_, &page, name, sizeof name), PAGE_UNREADABLE);
        for (int k = 0; k < PAGE_SLOTS; k++) {
            EXPECT_TRUE(IsEmptySlot(&page.slot[k])) << k;
        }
        std::string damage;
        // Cleared first, so that EBADMSG can only come from this call and not from an earlier
        // case.
        errno = 0;
        EXPECT_EQ(ReadPageAt(&store_, path, &page, &damage), FILEIO_FAILED);
        EXPECT_EQ(errno, EBADMSG);
        EXPECT_EQ(damage, c.damage);

        // A page being changed never writes over it: not after a load,
        // nor when the file was damaged after the load.
        EmptyPage(&edit.page);
        EXPECT_EQ(LoadPageEdit(&store_, &date_, 1, &edit), PAGE_UNREADABLE);
        EXPECT_EQ(edit.damage, c.damage);
        EXPECT_EQ(WritePageEdit(&store_, &edit), FILEIO_FAILED);
        // The same edit was refused just before; loading it again from a whole file must make it
        // usable, so the refusal below is due to the new damage alone.
        PutFileBytes(path, whole);
        EXPECT_EQ(LoadPageEdit(&store_, &date_, 1, &edit), PAGE_READ);
        PutFileBytes(path, c.file);
        errno = 0;
        EXPECT_EQ(WritePageEdit(&store_, &edit), FILEIO_FAILED);
        EXPECT_EQ(errno, EBADMSG);
        EXPECT_EQ(edit.damage, c.damage);
        // A refused write must leave the damaged bytes exactly as they were, neither repaired nor
        // cut.
        EXPECT_EQ(FileBytes(path), c.file);
    }
}

/* Every fault of a page file, in the order of its bytes, as check lists
   them. */
TEST(PageFaults, EveryFaultIsToldInTheOrderOfTheFile)
{
    Bytes page(PAGE_FILE_SIZE, 0);
    for (int k = 0; k < PAGE_SLOTS; k++) {
        PutInt32(&page, k * PAGE_RECORD_SIZE, k);
        PutInt32(&page, k * PAGE_RECORD_SIZE + 4, PAGE_EMPTY_POS);
        PutInt32(&page, k * PAGE_RECORD_SIZE + 8, PAGE_EMPTY_POS);
    }
    EXPECT_TRUE(PageFaults(page.data(), page.size()).empty());
    // Record 2 gets a bad index but a place of 32767,32767, the highest allowed, so only its index
    // is told. Record 9 goes one beyond, to 32768, while its other number stays at the empty -99;
    // that value passes only when both numbers have it.
    PutInt32(&page, 2 * PAGE_RECORD_SIZE, -1);
    PutInt32(&page, 2 * PAGE_RECORD_SIZE + 4, 32767);
    PutInt32(&page, 2 * PAGE_RECORD_SIZE + 8, 32767);
    PutInt32(&page, 9 * PAGE_RECORD_SIZE + 4, 32768);
    EXPECT_EQ(
        PageFaults(page.data(), 5000),
        (std::vector<std::string>{"5000 bytes, not 1820", "record 2: index -1 out of range 0-12",
                                  "record 9: place 32768,-99 out of range 0-32767"}));
    // 500 bytes hold three whole records, 0 to 2, which end at 420. The fault in record 9 lies
    // beyond the size given and is not told.
    EXPECT_EQ(
        PageFaults(page.data(), 500),
        (std::vector<std::string>{"500 bytes, not 1820", "record 2: index -1 out of range 0-12"}));
}

/* The record of a date's events: what is written is read back whole, in
   its order, private and scrambled; none removes it. */
TEST_F(PagesTest, TheEventsOfADateAreReadBackAsWritten)
{
    const std::string title(PAGE_EVENT_SUMMARY_MAX, 'w');
    // Given out of order on purpose, with texts of the greatest length, empty texts and the last
    // minute of the day among them.
    const std::vector<PageEvent> written = {
        {570, 585, PAGE_EVENT_SERVER, "standup@phone", "20260105T093000Z", "Stand-up"},
        {0, PAGE_DAY_MINUTES, PAGE_EVENT_ALL_DAY, "birthday@phone", "", "Ana's birthday"},
        {540, 630, 0, std::string(PAGE_EVENT_UID_MAX, 'u'), std::string(PAGE_EVENT_RID_MAX, 'r'),
         title},
        {1439, 1440, 0, "late", "", ""},
    };
    ASSERT_EQ(WritePageEvents(&store_, &date_, written), FILEIO_OK);
    const char* path = "anna/a000596.evt";
    struct stat info;
    ASSERT_EQ(stat(path, &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    const Bytes bytes = FileBytes(path);
    // The texts are searched as plain bytes; the run of w stands for the long title, which would
    // show up even if only a part of it were left clear.
    for (const char* clear : {"Stand-up", "birthday", "wwwwwwww"}) {
        EXPECT_EQ(std::search(bytes.begin(), bytes.end(), clear, clear + strlen(clear)),
                  bytes.end())
            << clear << " stands in clear text";
    }
    std::vector<PageEvent> read;
    ASSERT_EQ(ReadPageEvents(&store_, &date_, &read), FILEIO_OK);
    // Sorted by start: 0, 540, 570, 1439.
    const std::vector<PageEvent> sorted = {written[1], written[2], written[0], written[3]};
    EXPECT_EQ(read, sorted);

    // Another key reads other texts, and a re-scrambled record reads
    // alike under the new key.
    PageStore other;
    other.id = "anna";
    other.key = PageKey::OfPassword("xy");
    Bytes rekeyed = bytes;
    // Works in place on a copy and needs both keys, the old one first. The size stays the same.
    RekeyPageEvents(store_.key, other.key, rekeyed.data(), rekeyed.size());
    std::vector<PageEvent> back;
    std::string why;
    ASSERT_EQ(DecodePageEvents(rekeyed.data(), rekeyed.size(), other.key, &back, &why), 0) << why;
    EXPECT_EQ(back, sorted);

    // The largest record reads back whole too.
    const std::vector<PageEvent> most(PAGE_EVENTS_MAX,
                                      {0, PAGE_DAY_MINUTES, PAGE_EVENT_ALL_DAY,
                                       std::string(PAGE_EVENT_UID_MAX, 'u'),
                                       std::string(PAGE_EVENT_RID_MAX, 'r'), title});
    ASSERT_EQ(WritePageEvents(&store_, &date_, most), FILEIO_OK);
    EXPECT_EQ(FileBytes(path).size(), static_cast<size_t>(PAGE_EVENTS_FILE_MAX));
    ASSERT_EQ(ReadPageEvents(&store_, &date_, &read), FILEIO_OK);
    EXPECT_EQ(read, most);

    // An empty list deletes the file, and a missing file then reads as success with no events. The
    // vector still holds the largest record at this point, so the read must also clear it.
    ASSERT_EQ(WritePageEvents(&store_, &date_, {}), FILEIO_OK);
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_EQ(ReadPageEvents(&store_, &date_, &read), FILEIO_OK);
    EXPECT_TRUE(read.empty());
}

/* An event outside the bounds of a record is never written, and the
   record stays as it was. */
TEST_F(PagesTest, AnEventOutOfBoundsIsNotWritten)
{
    const PageEvent good = {600, 660, 0, "uid", "", "Call"};
    ASSERT_EQ(WritePageEvents(&store_, &date_, {good}), FILEIO_OK);
    const Bytes before = FileBytes("anna/a000596.evt");
    // Nine copies of a good event, each spoilt in one field, so a refusal can be put down to that
    // field. Numbers go just past their bound: a start of 1440 where 1439 is the last, an end of
    // 599 before the start at 600. The all-day flag is refused on an event from 600 to 660.
    std::vector<PageEvent> bad(9, good);
    bad[0].start = PAGE_DAY_MINUTES;
    bad[1].end = 599;
    bad[2].end = PAGE_DAY_MINUTES + 1;
    bad[3].flags = 4;
    bad[4].flags = PAGE_EVENT_ALL_DAY;
    bad[5].uid = "";
    bad[6].uid = std::string(PAGE_EVENT_UID_MAX + 1, 'u');
    bad[7].recurrenceId = std::string(PAGE_EVENT_RID_MAX + 1, 'r');
    bad[8].summary = std::string(PAGE_EVENT_SUMMARY_MAX + 1, 's');
    for (size_t k = 0; k < bad.size(); k++) {
        SCOPED_TRACE(k);
        errno = 0;
        // The good event comes first, so a writer that stored events one by one before checking
        // them all would change the file and be caught below.
        EXPECT_EQ(WritePageEvents(&store_, &date_, {good, bad[k]}), FILEIO_FAILED);
        EXPECT_EQ(errno, EINVAL);
        EXPECT_EQ(FileBytes("anna/a000596.evt"), before);
    }
    EXPECT_EQ(WritePageEvents(&store_, &date_, std::vector<PageEvent>(PAGE_EVENTS_MAX + 1, good)),
              FILEIO_FAILED);
    EXPECT_EQ(FileBytes("anna/a000596.evt"), before);
}

/* A record that is not whole is reported with what is wrong, and nothing
   of it is taken. */
TEST_F(PagesTest, ADamagedRecordOfEventsIsReportedAndNotTaken)
{
    const PageEvent event = {570, 585, 0, "uid", "", "Stand-up"};
    ASSERT_EQ(WritePageEvents(&store_, &date_, {event, event}), FILEIO_OK);
    const char* path = "anna/a000596.evt";
    const Bytes whole = FileBytes(path);
    // The fields of the first entry begin at 5.
    struct Case {
        const char* shape;
        Bytes file;
        std::string damage;
    };
    // The record is 45 bytes: a head of 5, then two entries of 20. Ten bytes therefore end inside
    // entry 0, and one byte less than the whole ends inside entry 1.
    std::vector<Case> cases = {
        {"empty", {}, "0 bytes, no record of events"},
        {"another file", Bytes(whole.size(), 'x'), "45 bytes, no record of events"},
        {"cut in the head", Bytes(whole.begin(), whole.begin() + 10), "entry 0: cut short"},
        {"cut in the text", Bytes(whole.begin(), whole.end() - 1), "entry 1: cut short"},
        {"one byte more", whole, "1 bytes behind the last entry"},
        {"too many", whole, "65 events, more than 64"},
        {"start", whole, "entry 0: start 1500 out of range 0-1439"},
        {"end", whole, "entry 0: end 500 out of range 570-1440"},
        {"flags", whole, "entry 0: its flags are unknown"},
        {"too large", Bytes(90000, 0), "90000 bytes, more than a record holds"},
    };
    // Byte 4 is the count of events; entry 0 has its start at 5, its end at 7 and its flags at 9.
    // Two-byte numbers have the low byte first: 1500 is 0x05DC, stored as DC 05. The end of 500 is
    // refused because the lowest end allowed is the event's own start, 570.
    cases[4].file.push_back(0);
    cases[5].file[4] = 65;
    cases[6].file[5] = 1500 & 0xff;
    cases[6].file[6] = 1500 >> 8;
    cases[7].file[7] = 500 & 0xff;
    cases[7].file[8] = 500 >> 8;
    cases[8].file[9] = 8;
    // With the right first four bytes and a count of 0 the head passes, which leaves the size as
    // the only fault.
    memcpy(cases[9].file.data(), "VXEV", 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        PutFileBytes(path, c.file);
        // Starts with an event in it, so the check for empty below shows that a failed read clears
        // the list.
        std::vector<PageEvent> read = {event};
        std::string damage;
        errno = 0;
        EXPECT_EQ(ReadPageEvents(&store_, &date_, &read, &damage), FILEIO_FAILED);
        EXPECT_EQ(errno, EBADMSG);
        EXPECT_EQ(damage, c.damage);
        EXPECT_TRUE(read.empty());
    }
}

} // namespace
