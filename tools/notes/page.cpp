// SPDX-License-Identifier: GPL-3.0-or-later
// The notes of one page.
#include "tools/notes/page.h"

#include <cstring>

#include "storage/pages/utf8.h"

void PageNoteInto(const Page* page, int slot, std::string* note)
{
    const PageSlot* entry = &page->slot[slot];
    if (IsEmptySlot(entry)) {
        note->clear();
        return;
    }
    note->assign(entry->text, strnlen(entry->text, PAGE_NOTE_SIZE));
    if (note->find_first_not_of(' ') == std::string::npos) {
        note->clear();
    }
}

std::string PageNote(const Page* page, int slot)
{
    std::string note;
    PageNoteInto(page, slot, &note);
    return note;
}

void EnterPageNote(Page* page, int slot, const char* text)
{
    PageSlot* entry = &page->slot[slot];
    entry->x = PageNoteX();
    entry->y = PageNoteY(slot);
    // The field keeps room for its terminating zero and never ends inside
    // a character; the bytes behind the note are zero.
    memset(entry->text, 0, PAGE_NOTE_SIZE);
    memcpy(entry->text, text, Utf8Fit(text, PAGE_NOTE_SIZE - 1));
}

void ClearPageNote(Page* page, int slot)
{
    PageSlot* entry = &page->slot[slot];
    entry->x = PAGE_EMPTY_POS;
    entry->y = PAGE_EMPTY_POS;
    memset(entry->text, ' ', PAGE_NOTE_SIZE);
}

int PageSlotFilled(const Page* page, int slot)
{
    return !IsEmptySlot(&page->slot[slot]);
}
