// SPDX-License-Identifier: GPL-3.0-or-later
// sync ID --status: what the last sync left on the server and why, from
// the state alone, with no request and no change to any file.
#pragma once

#include "storage/pages/pagestore.h"

/* Lists the events that the state of the user of pages keeps left on the
   server, by date, hour and title, and their count. ADMIN_OK, or
   ADMIN_FAILED after a message. */
int ShowSyncLeft(PageStore* pages);
