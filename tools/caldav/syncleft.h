// SPDX-License-Identifier: GPL-3.0-or-later
// What a sync left on the server, as its state keeps it: the events that
// the closing line counts and `sync ID --status` lists.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/caldav/syncstate.h"

/* The events that state keeps left on the server for the dates from to
   to, and those of no date, by their start and title: (href, kept). An
   event that a slot is bound to as well (a sync ended between the two)
   is not left. */
std::vector<std::pair<std::string, SyncKept>> SyncLeftEvents(const SyncState* state, long from,
                                                             long to);
