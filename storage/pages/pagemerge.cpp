// SPDX-License-Identifier: GPL-3.0-or-later
// The merge of two changes of one day.
#include "storage/pages/pagemerge.h"

#include <cstring>

int SameSlot(const PageSlot* a, const PageSlot* b)
{
    // An empty slot equals only another empty one, whatever bytes their texts hold.
    if (IsEmptySlot(a) || IsEmptySlot(b)) {
        return IsEmptySlot(a) && IsEmptySlot(b);
    }
    // The comparison ends at the zero byte, so bytes behind a note make no difference.
    return a->x == b->x && a->y == b->y && strncmp(a->text, b->text, PAGE_NOTE_SIZE) == 0;
}

int MergePage(const Page* base, Page* page, const Page* other, int* conflict)
{
    int conflicts = 0;
    for (int k = 0; k < PAGE_SLOTS; k++) {
        conflict[k] = 0;
        // Nothing to take: other left the slot alone, or both sides made the same change.
        if (SameSlot(&other->slot[k], &base->slot[k]) ||
            SameSlot(&other->slot[k], &page->slot[k])) {
            continue;
        }
        if (SameSlot(&page->slot[k], &base->slot[k])) {
            // An emptied slot is taken too, so a deletion carries over.
            page->slot[k] = other->slot[k];
        } else {
            conflict[k] = 1;
            conflicts++;
        }
    }
    return conflicts;
}
