// SPDX-License-Identifier: GPL-3.0-or-later
// The events of the shown date beside its notes, read for the logged-on
// user from the record of events of the date (pageevents.h) into
// DayEvents. A record that cannot be read is reported and none of it is
// shown.
#pragma once

/* Reads the events of the current date into DayEvents, none when nobody
   is logged on. A record that exists but cannot be read shows its
   notice. */
void LoadUserEvents(void);

/* Reads them again, as another writer may have changed them: 1 when
   DayEvents changed, else 0. A notice only for a record that was read
   before. */
int RefreshUserEvents(void);
