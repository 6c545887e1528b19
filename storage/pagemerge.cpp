// SPDX-License-Identifier: GPL-3.0-or-later
// The merge of two changes of one day.
#include "storage/pagemerge.h"

#include <cstring>

static int IsEmptySlot(const DataLineEntry* slot)
{
    return slot->ptl.x == EMPTY_POS && slot->ptl.y == EMPTY_POS;
}

int SameSlot(const DataLineEntry* a, const DataLineEntry* b)
{
    // Position alone decides emptiness, so text left behind in two empty slots does not make them
    // differ.
    if (IsEmptySlot(a) || IsEmptySlot(b)) {
        return IsEmptySlot(a) && IsEmptySlot(b);
    }
    return a->ptl.x == b->ptl.x && a->ptl.y == b->ptl.y &&
           strncmp(a->text, b->text, NOTE_SIZE) == 0;
}

int MergePage(const DataLineEntry* base, DataLineEntry* page, const DataLineEntry* other,
              int* conflict)
{
    int conflicts = 0;
    for (int k = 0; k < SLOT_COUNT; k++) {
        conflict[k] = 0;
        // Two sides that made the same change, such as both emptying the slot, do not conflict.
        if (SameSlot(&other[k], &base[k]) || SameSlot(&other[k], &page[k])) {
            continue;
        }
        if (SameSlot(&page[k], &base[k])) {
            // A removal is taken over too: with note A in base and page and an empty slot in
            // other, page loses A.
            page[k] = other[k];
        } else {
            conflict[k] = 1;
            conflicts++;
        }
    }
    return conflicts;
}
