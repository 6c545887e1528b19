// SPDX-License-Identifier: GPL-3.0-or-later
// The bytes of a page.
#include "storage/pages/pageformat.h"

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

static const char* const HourLabel[PAGE_SLOTS] = {
    " 8:00A", " 9:00A", "10:00A", "11:00A", "12:00P", " 1:00P", " 2:00P",
    " 3:00P", " 4:00P", " 5:00P", " 6:00P", " 7:00P", " 8:00P",
};

PageKey PageKey::OfPassword(const char* password)
{
    PageKey key;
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
    const unsigned char delta = static_cast<unsigned char>(other.scramble_ - scramble_);
    for (size_t k = 0; k * PAGE_RECORD_SIZE < size; k++) {
        const size_t from = k * PAGE_RECORD_SIZE + RECORD_TEXT;
        for (size_t i = from; i < from + PAGE_NOTE_SIZE && i < size; i++) {
            data[i] = static_cast<unsigned char>(data[i] + delta);
        }
    }
}

void PageKey::Wipe()
{
    volatile unsigned char* at = &scramble_;
    *at = 0;
}

static void PutInt32(unsigned char* at, int32_t value)
{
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
        memset(slot.text, ' ', PAGE_NOTE_SIZE);
    }
}

int IsEmptySlot(const PageSlot* slot)
{
    return slot->x == PAGE_EMPTY_POS && slot->y == PAGE_EMPTY_POS;
}

/* Code that treats a note as a zero-terminated string must stay inside its
   128 bytes even for a file the planner did not write. */
static void TerminateNote(PageSlot* slot)
{
    if (IsEmptySlot(slot) || memchr(slot->text, '\0', PAGE_NOTE_SIZE) != nullptr) {
        return;
    }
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
        record[RECORD_TEXT + i] = static_cast<unsigned char>(slot->text[i] + key.scramble_);
    }
}

void DecodePageRecord(const unsigned char* record, const PageKey& key, PageSlot* slot)
{
    slot->x = GetInt32(record + RECORD_X);
    slot->y = GetInt32(record + RECORD_Y);
    for (int i = 0; i < PAGE_NOTE_SIZE; i++) {
        slot->text[i] = static_cast<char>(record[RECORD_TEXT + i] - key.scramble_);
    }
    TerminateNote(slot);
}

void DecodePage(const unsigned char* data, size_t size, const PageKey& key, Page* page)
{
    EmptyPage(page);
    for (size_t k = 0; k < PAGE_SLOTS && (k + 1) * PAGE_RECORD_SIZE <= size; k++) {
        const unsigned char* record = data + k * PAGE_RECORD_SIZE;
        int32_t index = GetInt32(record + RECORD_INDEX);
        if (index < 0 || index >= PAGE_SLOTS) {
            return;
        }
        DecodePageRecord(record, key, &page->slot[index]);
    }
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
    return ROW_HEIGHT * (slot + 1) - NOTE_DROP;
}

const char* PageHourLabel(int slot)
{
    return HourLabel[PAGE_SLOTS - 1 - slot];
}
