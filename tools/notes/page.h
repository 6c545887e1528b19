// SPDX-License-Identifier: GPL-3.0-or-later
// The notes of one page as vorlix-admin reads and changes them: a slot's
// note as text, and a note entered into a slot as the planner enters it.
#pragma once

#include <string>

#include "storage/pages/pageformat.h"

/* The longest note a slot holds, in bytes: its field less the zero. */
#define NOTE_MAX_BYTES 127

/* The hours of the page's slots. */
#define SlotOfHour(hour) (PAGE_LAST_HOUR - (hour))
#define HourOfSlot(slot) (PAGE_LAST_HOUR - (slot))

/* The note of a slot: empty for an empty slot or a note of only blanks. */
std::string PageNote(const Page* page, int slot);

/* The same into *note, whose room is used again: for a reader of many. */
void PageNoteInto(const Page* page, int slot, std::string* note);

/* Enters text into slot as the planner does when the note entry dialog
   is accepted after a click on the slot's row. */
void EnterPageNote(Page* page, int slot, const char* text);

/* Empties slot as a page is emptied before a load. */
void ClearPageNote(Page* page, int slot);

/* 1 when the slot holds a note, even one of only blanks. */
int PageSlotFilled(const Page* page, int slot);
