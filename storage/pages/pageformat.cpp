// SPDX-License-Identifier: GPL-3.0-or-later
// The bytes of a page.
#include "storage/pages/pageformat.h"

#include <algorithm>
#include <cstring>

#include "storage/pages/utf8.h"

/* Offsets inside a record. */
#define RECORD_INDEX 0
#define RECORD_X 4
#define RECORD_Y 8
#define RECORD_TEXT 12

/* Rows are 20 pels apart; a note is drawn 15 pels below the ruled line
   above its row, from this x. */
#define ROW_HEIGHT 20
#define NOTE_X 60
#define NOTE_DROP 15

// Listed from the top row down, the reverse of the slot numbers, which PageHourLabel turns round.
static const char* const HourLabel[PAGE_SLOTS] = {
    " 8:00A", " 9:00A", "10:00A", "11:00A", "12:00P", " 1:00P", " 2:00P",
    " 3:00P", " 4:00P", " 5:00P", " 6:00P", " 7:00P", " 8:00P",
};

PageKey PageKey::OfPassword(const char* password)
{
    PageKey key;
    // The sum wraps at 256, so the whole key is one byte: bytes 200 and 100 give 44, not 300.
    key.scramble_ = static_cast<unsigned char>(static_cast<unsigned char>(password[0]) +
                                               static_cast<unsigned char>(password[1]));
    return key;
}

PageKey PageKey::OfKeptByte(unsigned char kept)
{
    PageKey key;
    key.scramble_ = kept;
    return key;
}

void PageKey::Rekey(const PageKey& other, unsigned char* data, size_t size) const
{
    // Adding the difference once does the work of Unscramble and Scramble together, and it may
    // wrap: from 250 to 4 the delta is 10.
    const unsigned char delta = static_cast<unsigned char>(other.scramble_ - scramble_);
    for (size_t k = 0; k * PAGE_RECORD_SIZE < size; k++) {
        const size_t from = k * PAGE_RECORD_SIZE + RECORD_TEXT;
        // Only the note bytes move, since slot number and place are stored plain. The second bound
        // lets data end in the middle of a record.
        for (size_t i = from; i < from + PAGE_NOTE_SIZE && i < size; i++) {
            data[i] = static_cast<unsigned char>(data[i] + delta);
        }
    }
}

void PageKey::Scramble(unsigned char* data, size_t size) const
{
    for (size_t i = 0; i < size; i++) {
        data[i] = static_cast<unsigned char>(data[i] + scramble_);
    }
}

void PageKey::Unscramble(unsigned char* data, size_t size) const
{
    for (size_t i = 0; i < size; i++) {
        data[i] = static_cast<unsigned char>(data[i] - scramble_);
    }
}

void PageKey::Wipe()
{
    // The write goes through a volatile pointer, or the compiler could drop it as a store to an
    // object that is about to end.
    volatile unsigned char* at = &scramble_;
    *at = 0;
}

static void PutInt32(unsigned char* at, int32_t value)
{
    // Shifting an unsigned copy puts the least significant byte first on any machine: -99 is
    // stored as 9D FF FF FF.
    uint32_t bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; i++) {
        at[i] = static_cast<unsigned char>(bits >> (8 * i));
    }
}

static int32_t GetInt32(const unsigned char* at)
{
    uint32_t bits = 0;
    for (int i = 0; i < 4; i++) {
        bits |= static_cast<uint32_t>(at[i]) << (8 * i);
    }
    return static_cast<int32_t>(bits);
}

void EmptyPage(Page* page)
{
    for (PageSlot& slot : page->slot) {
        slot.x = PAGE_EMPTY_POS;
        slot.y = PAGE_EMPTY_POS;
        // Spaces and not zeros: PageShowsKey tells a key by the scrambled spaces of an empty slot.
        memset(slot.text, ' ', PAGE_NOTE_SIZE);
    }
}

int IsEmptySlot(const PageSlot* slot)
{
    // Both coordinates must be -99; one alone does not make a slot empty, and PlaceInRange refuses
    // such a place.
    return slot->x == PAGE_EMPTY_POS && slot->y == PAGE_EMPTY_POS;
}

/* Code that treats a note as a zero-terminated string must stay inside its
   128 bytes even for a file the planner did not write. */
static void TerminateNote(PageSlot* slot)
{
    // An empty slot has no zero byte among its 128 spaces either, but must keep them all.
    if (IsEmptySlot(slot) || memchr(slot->text, '\0', PAGE_NOTE_SIZE) != nullptr) {
        return;
    }
    // At most 127 bytes are kept, so at least one zero byte follows, and a character that would
    // cross that bound is dropped whole.
    size_t keep = Utf8FitBytes(slot->text, PAGE_NOTE_SIZE, PAGE_NOTE_SIZE - 1);
    memset(slot->text + keep, 0, PAGE_NOTE_SIZE - keep);
}

void EncodePageRecord(int32_t index, const PageSlot* slot, const PageKey& key,
                      unsigned char* record)
{
    PutInt32(record + RECORD_INDEX, index);
    PutInt32(record + RECORD_X, slot->x);
    PutInt32(record + RECORD_Y, slot->y);
    for (int i = 0; i < PAGE_NOTE_SIZE; i++) {
        // Number and place above stay plain, so FindFaults can check a page without its key.
        record[RECORD_TEXT + i] = static_cast<unsigned char>(slot->text[i] + key.scramble_);
    }
}

// The stored slot number is not looked at: the caller chooses the slot to fill.
void DecodePageRecord(const unsigned char* record, const PageKey& key, PageSlot* slot)
{
    slot->x = GetInt32(record + RECORD_X);
    slot->y = GetInt32(record + RECORD_Y);
    for (int i = 0; i < PAGE_NOTE_SIZE; i++) {
        slot->text[i] = static_cast<char>(record[RECORD_TEXT + i] - key.scramble_);
    }
    // Comes last, as it needs both the place, to know an empty slot, and the unscrambled text.
    TerminateNote(slot);
}

int PageShowsKey(const unsigned char* data, size_t size, const PageKey& key)
{
    // Also makes sure that all thirteen records are there before the loop reads them.
    if (!PageFaults(data, size).empty()) {
        return -1;
    }
    for (int k = 0; k < PAGE_SLOTS; k++) {
        PageSlot slot;
        DecodePageRecord(data + k * PAGE_RECORD_SIZE, key, &slot);
        if (IsEmptySlot(&slot)) {
            const unsigned char* text = data + k * PAGE_RECORD_SIZE + RECORD_TEXT;
            // The first empty slot decides. Its raw bytes are compared with a scrambled space:
            // under key byte 10 each must be 32 + 10 = 42.
            return std::all_of(text, text + PAGE_NOTE_SIZE, [&](unsigned char c) {
                return c == static_cast<unsigned char>(' ' + key.scramble_);
            });
        }
    }
    return -1;
}

/* 1 when a record's place is that of an empty slot or inside the window. */
static int PlaceInRange(int32_t x, int32_t y)
{
    return (x == PAGE_EMPTY_POS && y == PAGE_EMPTY_POS) ||
           (x >= 0 && x <= PAGE_POS_MAX && y >= 0 && y <= PAGE_POS_MAX);
}

/* The start of a fault of record k. */
static std::string RecordFault(size_t k)
{
    return "record " + std::to_string(k) + ": ";
}

/* The faults of a page file of size bytes whose first bytes data holds,
   each told to faults when it is given; without it the search ends at the
   first. The number found. */
static int FindFaults(const unsigned char* data, size_t size, std::vector<std::string>* faults)
{
    int found = 0;
    // Returns true when the search is to stop, which is why each check below joins it with && and
    // returns at once.
    const auto fault = [&](std::string text) {
        found++;
        if (faults != nullptr) {
            faults->push_back(std::move(text));
        }
        return faults == nullptr;
    };
    if (size != PAGE_FILE_SIZE &&
        fault(std::to_string(size) + " bytes, not " + std::to_string(PAGE_FILE_SIZE))) {
        return found;
    }
    // A wrong size does not end a full search: of 700 bytes, records 0 to 4 are still checked. A
    // record cut short is not read.
    for (size_t k = 0; k < PAGE_SLOTS && (k + 1) * PAGE_RECORD_SIZE <= size; k++) {
        const unsigned char* record = data + k * PAGE_RECORD_SIZE;
        const int32_t index = GetInt32(record + RECORD_INDEX);
        if ((index < 0 || index >= PAGE_SLOTS) &&
            fault(RecordFault(k) + "index " + std::to_string(index) + " out of range 0-" +
                  std::to_string(PAGE_SLOTS - 1))) {
            return found;
        }
        const int32_t x = GetInt32(record + RECORD_X), y = GetInt32(record + RECORD_Y);
        if (!PlaceInRange(x, y) &&
            fault(RecordFault(k) + "place " + std::to_string(x) + "," + std::to_string(y) +
                  " out of range 0-" + std::to_string(PAGE_POS_MAX))) {
            return found;
        }
    }
    return found;
}

std::vector<std::string> PageFaults(const unsigned char* data, size_t size)
{
    std::vector<std::string> faults;
    FindFaults(data, size, &faults);
    return faults;
}

int DecodePage(const unsigned char* data, size_t size, const PageKey& key, Page* page)
{
    // Done before the check, so a refused file leaves an empty page and not the caller's old one.
    EmptyPage(page);
    if (FindFaults(data, size, nullptr) != 0) {
        return -1;
    }
    for (size_t k = 0; k < PAGE_SLOTS; k++) {
        const unsigned char* record = data + k * PAGE_RECORD_SIZE;
        // The stored number, not the position in the file, picks the slot; FindFaults has shown it
        // to be 0-12. A slot that no record names stays empty.
        DecodePageRecord(record, key, &page->slot[GetInt32(record + RECORD_INDEX)]);
    }
    return 0;
}

void EncodePage(const Page* page, const PageKey& key, unsigned char* data)
{
    for (int k = 0; k < PAGE_SLOTS; k++) {
        EncodePageRecord(k, &page->slot[k], key, data + k * PAGE_RECORD_SIZE);
    }
}

int32_t PageRecordIndex(const unsigned char* data, int k)
{
    return GetInt32(data + k * PAGE_RECORD_SIZE + RECORD_INDEX);
}

int32_t PageNoteX(void)
{
    return NOTE_X;
}

int32_t PageNoteY(int slot)
{
    // Slot 0 gives 20 - 15 = 5 and slot 12 gives 260 - 15 = 245, so y grows towards the top row.
    return ROW_HEIGHT * (slot + 1) - NOTE_DROP;
}

const char* PageHourLabel(int slot)
{
    return HourLabel[PAGE_SLOTS - 1 - slot];
}
