// SPDX-License-Identifier: GPL-3.0-or-later
// The thirteen hour slots of the day page and the page geometry that maps a
// click to a row. Slot 0 is the bottom row (8 P.M.), slot 12 the top row
// (8 A.M.).
#pragma once

#include <ctime>

#include "pm/pm.h"

#define SLOT_COUNT 13
#define NOTE_SIZE 128
#define EMPTY_POS (-99)

/* The hours of the page: slot 0 is 8 P.M., slot 12 is 8 A.M. */
#define FIRST_HOUR 8
#define LAST_HOUR 20
#define SlotOfHour(hour) (LAST_HOUR - (hour))
#define HourOfSlot(slot) (LAST_HOUR - (slot))

typedef struct DataLineEntry {
    POINTL ptl;           /* where the note is drawn; (-99, -99) when empty */
    char text[NOTE_SIZE]; /* filled: the note and zero bytes; empty: spaces */
} DataLineEntry;

extern DataLineEntry DataLine[SLOT_COUNT];
extern POINTL ptlarray[SLOT_COUNT]; /* right ends of the ruled lines as painted */
extern POINTL savptl;               /* heading anchor as painted */
extern POINTL pos;                  /* the last button-2 click */

/* What Undo brings back: the slot whose note the last Delete or note entry
   replaced (-1 for none), on the page of UndoDate (tm_year two digits,
   UndoIs2000 its century), that slot as it was and as the change left it.
   A turn of the page keeps it; ForgetUndo forgets it. */
extern int UndoSlot;
extern DataLineEntry UndoLine;
extern DataLineEntry UndoAfter;
extern struct tm UndoDate;
extern int UndoIs2000;

void ForgetUndo(void);

/* 1 when there is something to undo on the page of the date shown. */
int UndoOnShownPage(void);

/* 1 when both slots are empty or hold the same note. */
int SameNote(const DataLineEntry* a, const DataLineEntry* b);

/* The row of the note dialog last opened (-1 for none) and its slot as
   the dialog found it, so that the dialog's close can tell a row that
   another writer changed meanwhile. Clearing the page forgets it. */
extern int NoteDlgSlot;
extern DataLineEntry NoteDlgLine;

void ClearData(void);
int InBoundry(void);
void GetData(HWND dialog);
void FindLocofData(const char* text);

/* Empties the slot of the row under pos, keeping its note for Undo.
   Returns 1 when the row held a note, 0 when there was nothing to clear. */
int ClearNote(void);

/* Puts back the slot that the last Delete or note entry replaced, once, on
   its page, which is the one shown. Returns 1 when it did, 0 when there is
   nothing to bring back, -1 when the slot holds another note than the
   change left there (another writer's since: it is kept, and the undo
   forgotten). */
int UndoNote(void);

/* Names in the note dialog the row that its note goes to and the day, for
   example "10:00A, Thursday December 24, 2026", and the row's events
   after a colon. */
void ShowNoteHour(HWND dialog);

/* Keeps the row that the note dialog being opened writes to, and its slot
   as it is now, in NoteDlgSlot and NoteDlgLine. */
void KeepNoteDlgRow(void);

/* 1 when the row of the note dialog holds another note than it held when
   the dialog opened, else 0. */
int NoteDlgRowChanged(void);
