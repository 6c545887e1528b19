// SPDX-License-Identifier: GPL-3.0-or-later
// The events of the shown date that are no note of a row, as the record
// of events holds them, and the texts the page shows of them: each in the
// row of the hour it begins (before 8:00 in the first row, after 20:59 in
// the last), with its times where they are not the row's own hour, the
// later rows it takes marked, and the events of the whole day beside the
// heading's date.
#pragma once

#include <string>
#include <vector>

#include "storage/pages/pageevents.h"

/* Filled with the page (storage/userevents.h), emptied by ClearData. */
extern std::vector<PageEvent> DayEvents;

/* The slot of the row an event that begins at minute of the date is
   shown in. */
int SlotOfMinute(int minute);

/* The events shown in the row of slot, joined by " · ": those that begin
   in it ("9:30–9:45 Stand-up", the summary alone for one that fills the
   row's hour) and, for those that began in a row above and go on into
   this one, "(Workshop until 10:30)". "" for none. */
std::string RowEventsText(int slot);

/* The events of the whole day, joined by " · ", "" for none. */
std::string AllDayEventsText(void);
