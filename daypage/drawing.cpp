// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing of the day page. The page is anchored at the bottom edge of the
// client window: no y value depends on the window's height, only the length
// of the ruled lines and the x of the heading follow its width. While
// drawing, the page records where its ruled lines are (ptlarray, savptl),
// because the click handling maps clicks to rows by them.
#include "daypage/drawing.h"

#include <cstdlib>
#include <cstring>

#include <string>

#include "calendar/calendar.h"
#include "daypage/dayevents.h"
#include "daypage/slots.h"
#include "state/state.h"
#include "storage/pages/pageformat.h"
#include "storage/pages/utf8.h"

/* Rows are 20 pels apart; a text's baseline lies 15 pels below the line
   above it. */
#define ROW_HEIGHT 20
#define BASELINE_DROP 15
#define LABEL_X 5

const char* HourLabelOf(int slot)
{
    return PageHourLabel(slot);
}

void DrawNoteBook(HPS hps, RECTL rect)
{
    GpiSetColor(hps, CLR_BLACK);
    for (int i = 0; i < SLOT_COUNT; i++) {
        POINTL from = {0, ROW_HEIGHT * (i + 1)};
        GpiMove(hps, &from);
        ptlarray[i].x = rect.xRight;
        ptlarray[i].y = from.y;
        GpiLine(hps, &ptlarray[i]);
    }
    savptl.x = 0;
    savptl.y = ROW_HEIGHT * SLOT_COUNT;

    GpiSetColor(hps, CLR_BLUE);
    for (int k = 0; k < SLOT_COUNT; k++) {
        POINTL at = {LABEL_X, ROW_HEIGHT * SLOT_COUNT - BASELINE_DROP - ROW_HEIGHT * k};
        GpiMove(hps, &at);
        GpiCharString(hps, 6, PageHourLabel(SLOT_COUNT - 1 - k));
    }

    DrawDate(hps, rect);
    DrawData(hps);
}

void DrawDate(HPS hps, RECTL rect)
{
    SIZEF saved;
    GpiQueryCharBox(hps, &saved);
    SIZEF heading = {MAKEFIXED(8, 0), MAKEFIXED(40, 0)};
    GpiSetCharBox(hps, &heading);

    GpiSetColor(hps, CLR_GREEN);
    savptl.x = (rect.xRight / 10) * 2;
    savptl.y += BASELINE_DROP;
    GpiMove(hps, &savptl);

    char* date = ConvertDate(ltime->tm_mon, ltime->tm_mday, ltime->tm_year);
    if (date != nullptr) {
        // The events of the whole day stand beside the date.
        std::string text = date;
        free(date);
        const std::string allDay = AllDayEventsText();
        if (!allDay.empty()) {
            text += "  " + allDay;
        }
        GpiCharString(hps, static_cast<LONG>(text.size()), text.c_str());
    }

    GpiSetCharBox(hps, &saved);
}

void DrawData(HPS hps)
{
    GpiSetColor(hps, CLR_BLACK);
    for (int i = 0; i < SLOT_COUNT; i++) {
        const std::string events = RowEventsText(i);
        if (DataLine[i].ptl.x == EMPTY_POS && events.empty()) {
            continue;
        }
        // The note is drawn whole (a field read from a file need not end
        // in a zero byte), the row's events behind it; the window and the
        // terminal cut what does not fit its row with "…", and the row
        // reads whole to a screen reader and in its tooltip.
        std::string text;
        POINTL at = {PageNoteX(), PageNoteY(i)};
        if (DataLine[i].ptl.x != EMPTY_POS) {
            at = DataLine[i].ptl;
            text.assign(DataLine[i].text, Utf8Fit(DataLine[i].text, NOTE_SIZE - 1));
        }
        if (!events.empty()) {
            text += (text.empty() ? "" : " \xC2\xB7 ") + events;
        }
        GpiMove(hps, &at);
        GpiCharString(hps, static_cast<LONG>(text.size()), text.c_str());
    }
}
