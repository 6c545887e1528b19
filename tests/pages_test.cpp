// SPDX-License-Identifier: GPL-3.0-or-later
// The library of pages on its own: a page file that is not a whole page,
// of every shape that a cut copy, a full disk or stray bytes leave, is an
// unreadable page to every reader and writer, with the reason.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "storage/pages/pageedit.h"
#include "storage/pages/pagestore.h"

namespace {

typedef std::vector<unsigned char> Bytes;

class PagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        home_ = std::filesystem::current_path();
        char name[] = "pages.XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder_ = home_ / name;
        ASSERT_EQ(chdir(folder_.c_str()), 0);
        ASSERT_EQ(mkdir("anna", 0700), 0);
        store_.id = "anna";
        store_.key = PageKey::OfPassword("pw");
        date_.tm_mday = 5;
        date_.tm_year = 96;
    }

    void TearDown() override
    {
        ASSERT_EQ(chdir(home_.c_str()), 0);
        std::filesystem::remove_all(folder_);
    }

    static Bytes FileBytes(const char* path)
    {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static void PutFileBytes(const char* path, const Bytes& bytes)
    {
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
    for (int i = 0; i < 4; i++) {
        (*bytes)[offset + i] = static_cast<unsigned char>(static_cast<uint32_t>(value) >> (8 * i));
    }
}

TEST_F(PagesTest, APageThatIsNotWholeIsUnreadableWithItsReason)
{
    // A page of thirteen notes, as the library writes it.
    PageEdit edit;
    EmptyPage(&edit.page);
    ASSERT_EQ(LoadPageEdit(&store_, &date_, 1, &edit), PAGE_MISSING);
    for (int k = 0; k < PAGE_SLOTS; k++) {
        PageSlot* slot = &edit.page.slot[k];
        slot->x = PageNoteX();
        slot->y = PageNoteY(k);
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
    std::vector<Case> cases = {
        {"empty", {}, "0 bytes, not 1820"},
        {"cut", Bytes(whole.begin(), whole.begin() + 700), "700 bytes, not 1820"},
        {"too long", whole, "1821 bytes, not 1820"},
        {"index 99", whole, "record 5: index 99 out of range 0-12"},
        {"place out of range", whole, "record 5: place 60,-7 out of range 0-32767"},
    };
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
        PutFileBytes(path, whole);
        EXPECT_EQ(LoadPageEdit(&store_, &date_, 1, &edit), PAGE_READ);
        PutFileBytes(path, c.file);
        errno = 0;
        EXPECT_EQ(WritePageEdit(&store_, &edit), FILEIO_FAILED);
        EXPECT_EQ(errno, EBADMSG);
        EXPECT_EQ(edit.damage, c.damage);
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
    PutInt32(&page, 2 * PAGE_RECORD_SIZE, -1);
    PutInt32(&page, 2 * PAGE_RECORD_SIZE + 4, 32767);
    PutInt32(&page, 2 * PAGE_RECORD_SIZE + 8, 32767);
    PutInt32(&page, 9 * PAGE_RECORD_SIZE + 4, 32768);
    EXPECT_EQ(
        PageFaults(page.data(), 5000),
        (std::vector<std::string>{"5000 bytes, not 1820", "record 2: index -1 out of range 0-12",
                                  "record 9: place 32768,-99 out of range 0-32767"}));
    EXPECT_EQ(
        PageFaults(page.data(), 500),
        (std::vector<std::string>{"500 bytes, not 1820", "record 2: index -1 out of range 0-12"}));
}

} // namespace
