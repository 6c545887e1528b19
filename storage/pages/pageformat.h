// SPDX-License-Identifier: GPL-3.0-or-later
// The bytes of a page: one user's notes of one date, thirteen records of
// 140 bytes, each the slot number, the place the note is drawn at and the
// 128 bytes of the note, scrambled with the user's key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#define PAGE_SLOTS 13
#define PAGE_NOTE_SIZE 128
#define PAGE_RECORD_SIZE 140
#define PAGE_FILE_SIZE (PAGE_SLOTS * PAGE_RECORD_SIZE)

/* The place of an empty slot. */
#define PAGE_EMPTY_POS (-99)

/* A note is placed inside the widest and highest window: 0 to this on
   each axis. */
#define PAGE_POS_MAX 32767

/* What a page file that is no whole page needs: the words that the
   planner and vorlix-admin check say of it. */
#define PAGE_RECOVERY "restore the file from a backup or move it away"

/* Slot 0 is the bottom row, 8 P.M.; slot 12 the top row, 8 A.M. */
#define PAGE_FIRST_HOUR 8
#define PAGE_LAST_HOUR 20

/* One slot: where its note is drawn, (-99, -99) when it is empty, and the
   note, zero bytes behind it; an empty slot holds spaces. */
typedef struct PageSlot {
    int32_t x, y;
    char text[PAGE_NOTE_SIZE];
} PageSlot;

typedef struct Page {
    PageSlot slot[PAGE_SLOTS];
} Page;

/* The key of a user's pages, which also tells their format. Made from the
   password, or from a key kept apart from it (the keyring); its content
   is the library's own. */
class PageKey {
public:
    PageKey() = default;
    static PageKey OfPassword(const char* password);
    /* The one byte the keyring keeps of a key, and the key made from it. */
    static PageKey OfKeptByte(unsigned char kept);
    unsigned char KeptByte() const { return scramble_; }
    /* The scrambling of the bytes of a page under this key into their
       scrambling under other, in place. */
    void Rekey(const PageKey& other, unsigned char* data, size_t size) const;
    /* Bytes of another record than a page scrambled under this key, and
       back, in place. */
    void Scramble(unsigned char* data, size_t size) const;
    void Unscramble(unsigned char* data, size_t size) const;
    ~PageKey() { Wipe(); }
    PageKey(const PageKey&) = default;
    PageKey& operator=(const PageKey&) = default;
    /* Keys that read the same pages alike. */
    bool operator==(const PageKey& other) const = default;

private:
    void Wipe();
    friend void EncodePageRecord(int32_t index, const PageSlot* slot, const PageKey& key,
                                 unsigned char* record);
    friend void DecodePageRecord(const unsigned char* record, const PageKey& key, PageSlot* slot);
    friend int PageShowsKey(const unsigned char* data, size_t size, const PageKey& key);
    unsigned char scramble_ = 0;
};

/* An empty page. */
void EmptyPage(Page* page);

/* 1 when the slot is empty. */
int IsEmptySlot(const PageSlot* slot);

/* What makes a page file of size bytes no whole page, one text for each
   fault: a size other than PAGE_FILE_SIZE ("700 bytes, not 1820"), then
   in each whole record a slot number outside the page ("record 5: index
   99 out of range 0-12") or a note placed outside the window ("record 5:
   place 60,-7 out of range 0-32767"; an empty slot's place is -99,-99).
   data holds the first bytes of the file, up to PAGE_FILE_SIZE of them.
   None for a whole page. */
std::vector<std::string> PageFaults(const unsigned char* data, size_t size);

/* Fills page, emptied first, from the size bytes of a page file: 0, or -1
   with the page left empty when they are no whole page (PageFaults tells
   why); nothing of a page that is not whole is taken, since a save of what
   could be read would drop the rest. A filled note without a zero byte is
   cut to the whole characters that fit in 127 bytes. */
int DecodePage(const unsigned char* data, size_t size, const PageKey& key, Page* page);

/* The PAGE_FILE_SIZE bytes of page. */
void EncodePage(const Page* page, const PageKey& key, unsigned char* data);

/* One record of PAGE_RECORD_SIZE bytes: the slot number index, the place
   of slot and its note scrambled with key; and back, the slot of a record
   (its number aside), cut as DecodePage cuts it. */
void EncodePageRecord(int32_t index, const PageSlot* slot, const PageKey& key,
                      unsigned char* record);
void DecodePageRecord(const unsigned char* record, const PageKey& key, PageSlot* slot);

/* What the empty slots of a page file show of key: 1 when they read as
   spaces under it, 0 when they read as spaces under another key, -1 when
   the file holds no empty slot or is no whole page. */
int PageShowsKey(const unsigned char* data, size_t size, const PageKey& key);

/* The slot number stored in record k of data, which holds at least k + 1
   whole records. */
int32_t PageRecordIndex(const unsigned char* data, int k);

/* The place a note of slot is drawn at, as the planner stores it. */
int32_t PageNoteX(void);
int32_t PageNoteY(int slot);

/* The label of a slot's row, " 8:00A" to " 8:00P". */
const char* PageHourLabel(int slot);
