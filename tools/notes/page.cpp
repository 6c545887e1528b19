// SPDX-License-Identifier: GPL-3.0-or-later
// The page of the logged-on user.
#include "tools/notes/page.h"

#include <cstring>

#include "calendar/calendar.h"
#include "daypage/drawing.h"
#include "daypage/slots.h"
#include "state/state.h"
#include "storage/userfile.h"

/* The current date record of vorlix-admin, which ltime points at. */
static struct tm PageDate;

int LoadPageOf(const struct tm* date)
{
    PageDate = *date;
    ltime = &PageDate;
    Is2000 = PageDate.tm_year < StartYear;
    FindDayofWeek();
    ClearData();
    return LoadUserFile();
}

void SlotNoteInto(int slot, std::string* note)
{
    PageNoteInto(DataLine, slot, note);
}

void PageNoteInto(const DataLineEntry* page, int slot, std::string* note)
{
    const DataLineEntry* entry = &page[slot];
    if (entry->ptl.x == EMPTY_POS && entry->ptl.y == EMPTY_POS) {
        note->clear();
        return;
    }
    note->assign(entry->text, strnlen(entry->text, NOTE_SIZE));
    if (note->find_first_not_of(' ') == std::string::npos) {
        note->clear();
    }
}

std::string SlotNote(int slot)
{
    std::string note;
    SlotNoteInto(slot, &note);
    return note;
}

void EnterNote(int slot, const char* text)
{
    // The rows lie where a paint puts them, at the same heights whatever
    // the window's size; painting into a space of no window records them
    // and draws nothing, and nothing else moves them, so one paint serves
    // every note. The click goes just under the row's upper line.
    static int painted = 0;
    if (!painted) {
        SIZEL size = {0, 0};
        HPS hps = GpiCreatePS(NULLHANDLE, NULLHANDLE, &size, 0);
        RECTL rect = {0, 0, 0, 0};
        DrawNoteBook(hps, rect);
        GpiDestroyPS(hps);
        painted = 1;
    }
    pos.x = 0;
    pos.y = ptlarray[slot].y - 1;
    FindLocofData(text);
}

void ClearNote(int slot)
{
    DataLine[slot].ptl.x = EMPTY_POS;
    DataLine[slot].ptl.y = EMPTY_POS;
    memset(DataLine[slot].text, ' ', NOTE_SIZE);
}

int SlotFilled(int slot)
{
    return DataLine[slot].ptl.x != EMPTY_POS || DataLine[slot].ptl.y != EMPTY_POS;
}
