// SPDX-License-Identifier: GPL-3.0-or-later
// The merge of two changes of one day, slot by slot: what one side changed
// since the version both began from is taken, and a slot that both changed
// to different notes keeps the page's note.
#pragma once

#include "storage/pages/pageformat.h"

/* 1 when two slots hold the same: both empty, or both filled with the same
   note at the same place. */
int SameSlot(const PageSlot* a, const PageSlot* b);

/* Takes into page what other changed in base: a slot that page holds as in
   base takes other's. A slot that both changed, to different contents,
   keeps page's and has conflict[k] set (else cleared). Returns the number
   of such slots. */
int MergePage(const Page* base, Page* page, const Page* other, int* conflict);
