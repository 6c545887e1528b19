// SPDX-License-Identifier: GPL-3.0-or-later
// The hour slots of the day page and the click that chooses one of them.
#include "daypage/slots.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calendar/calendar.h"
#include "daypage/dayevents.h"
#include "daypage/drawing.h"
#include "state/ids.h"
#include "state/state.h"
#include "storage/pages/pageformat.h"
#include "storage/pages/utf8.h"

/* The page's program-wide state. DataLine holds the notes of the date on
   display; ptlarray and savptl are written by every paint and hold the
   right ends of the ruled lines and the heading anchor as last drawn (all
   zero before the first paint); pos is the last button-2 click. */
DataLineEntry DataLine[SLOT_COUNT];
POINTL ptlarray[SLOT_COUNT];
POINTL savptl;
POINTL pos;
int UndoSlot = -1;
DataLineEntry UndoLine;
DataLineEntry UndoAfter;
struct tm UndoDate;
int UndoIs2000;
int NoteDlgSlot = -1;
DataLineEntry NoteDlgLine;

/* A note is drawn 15 pels below the ruled line above its row. */
#define NOTE_DROP 15

static void EmptySlot(DataLineEntry* entry)
{
    entry->ptl.x = EMPTY_POS;
    entry->ptl.y = EMPTY_POS;
    memset(entry->text, ' ', NOTE_SIZE);
}

void ClearData(void)
{
    for (int i = 0; i < SLOT_COUNT; i++) {
        EmptySlot(&DataLine[i]);
    }
    NoteDlgSlot = -1;
    DayEvents.clear();
}

void ForgetUndo(void)
{
    UndoSlot = -1;
}

int UndoOnShownPage(void)
{
    return UndoSlot >= 0 && ltime != nullptr && UndoIs2000 == Is2000 &&
           UndoDate.tm_year == ltime->tm_year && UndoDate.tm_mon == ltime->tm_mon &&
           UndoDate.tm_mday == ltime->tm_mday;
}

int SameNote(const DataLineEntry* a, const DataLineEntry* b)
{
    const bool emptyA = a->ptl.y == EMPTY_POS;
    const bool emptyB = b->ptl.y == EMPTY_POS;
    return emptyA == emptyB && (emptyA || memcmp(a->text, b->text, NOTE_SIZE) == 0);
}

/* Keeps a slot as it is before its note is replaced, for Undo, with the
   day of the page. */
static void KeepForUndo(int slot)
{
    UndoSlot = slot;
    UndoLine = DataLine[slot];
    if (ltime != nullptr) {
        UndoDate = *ltime;
        UndoIs2000 = Is2000;
    }
}

/* Notes what the change of the slot kept for Undo left there. */
static void KeptForUndo(void)
{
    UndoAfter = DataLine[UndoSlot];
}

int InBoundry(void)
{
    // Only the height counts: the rows run across the whole window.
    return pos.y > 0 && pos.y < ptlarray[SLOT_COUNT - 1].y;
}

/* The slot whose row holds pos strictly between its two lines, or -1. A
   click exactly on a ruled line belongs to no row here. */
static int RowAtClick(void)
{
    if (pos.y < ptlarray[0].y) {
        return 0;
    }
    for (int i = 1; i < SLOT_COUNT; i++) {
        if (ptlarray[i - 1].y < pos.y && pos.y < ptlarray[i].y) {
            return i;
        }
    }
    return -1;
}

/* The slot whose upper line is the lowest line above pos, or -1. A click
   exactly on a ruled line belongs to the row above that line. */
static int RowBelowLine(void)
{
    for (int i = 0; i < SLOT_COUNT; i++) {
        if (pos.y < ptlarray[i].y) {
            return i;
        }
    }
    return -1;
}

void GetData(HWND dialog)
{
    if (dialog == NULLHANDLE) {
        return;
    }
    const int slot = RowAtClick();
    if (slot < 0 || DataLine[slot].ptl.y == EMPTY_POS) {
        return;
    }
    // A note read from a user file need not end in a zero byte, so the
    // preset passes a terminated copy of at most a field's worth.
    char note[NOTE_SIZE];
    const size_t len = Utf8Fit(DataLine[slot].text, NOTE_SIZE - 1);
    memcpy(note, DataLine[slot].text, len);
    note[len] = '\0';
    WinSetDlgItemText(dialog, IDC_NOTETEXT, note);
}

void FindLocofData(const char* text)
{
    if (text == nullptr) {
        return;
    }
    const int slot = RowBelowLine();
    if (slot < 0) {
        return;
    }
    KeepForUndo(slot);
    DataLineEntry* entry = &DataLine[slot];
    entry->ptl.x = PageNoteX();
    entry->ptl.y = ptlarray[slot].y - NOTE_DROP;
    // The field keeps room for its terminating zero and never ends inside
    // a character; the bytes behind the note are zero.
    memset(entry->text, 0, NOTE_SIZE);
    memcpy(entry->text, text, Utf8Fit(text, NOTE_SIZE - 1));
    KeptForUndo();
}

int ClearNote(void)
{
    const int slot = RowAtClick();
    if (slot < 0 || DataLine[slot].ptl.y == EMPTY_POS) {
        return 0;
    }
    KeepForUndo(slot);
    EmptySlot(&DataLine[slot]);
    KeptForUndo();
    return 1;
}

int UndoNote(void)
{
    if (UndoSlot < 0 || UndoSlot >= SLOT_COUNT) {
        return 0;
    }
    const int slot = UndoSlot;
    UndoSlot = -1;
    if (!SameNote(&DataLine[slot], &UndoAfter)) {
        return -1;
    }
    DataLine[slot] = UndoLine;
    return 1;
}

void ShowNoteHour(HWND dialog)
{
    const int slot = RowBelowLine();
    if (dialog == NULLHANDLE || slot < 0 || ltime == nullptr) {
        return;
    }
    char* day = ConvertDateWords(ltime->tm_mon, ltime->tm_mday, ltime->tm_year);
    if (day == nullptr) {
        return;
    }
    const char* hour = HourLabelOf(slot);
    while (*hour == ' ') {
        hour++;
    }
    // The row's events follow, as the row shows them.
    std::string caption = std::string(hour) + ", " + day;
    free(day);
    const std::string events = RowEventsText(slot);
    if (!events.empty()) {
        caption += ": " + events;
    }
    WinSetDlgItemText(dialog, IDC_NOTEHOUR, caption.c_str());
}

void KeepNoteDlgRow(void)
{
    NoteDlgSlot = RowBelowLine();
    if (NoteDlgSlot >= 0) {
        NoteDlgLine = DataLine[NoteDlgSlot];
    }
}

int NoteDlgRowChanged(void)
{
    if (NoteDlgSlot < 0 || NoteDlgSlot >= SLOT_COUNT) {
        return 0;
    }
    // The note counts, not the place it is drawn at.
    const DataLineEntry* now = &DataLine[NoteDlgSlot];
    const bool wasEmpty = NoteDlgLine.ptl.y == EMPTY_POS, isEmpty = now->ptl.y == EMPTY_POS;
    if (wasEmpty || isEmpty) {
        return wasEmpty != isEmpty;
    }
    return strncmp(NoteDlgLine.text, now->text, NOTE_SIZE) != 0;
}
