// SPDX-License-Identifier: GPL-3.0-or-later
// An event of the record of events as a line of the tool: beside the
// note lines, "YYYY-MM-DD HH:MM-HH:MM  summary", or "YYYY-MM-DD all day
// summary" for an event of the whole day.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>

#include "storage/pages/pageevents.h"

/* When event takes place as the agenda shows it beside the hours of the
   notes: "9:30–9:45", "10:30" for one of no length, "all day". */
std::string EventTimesText(const PageEvent& event);

/* Appends the line of event on date and its end, the summary as
   TerminalSafe(summary, maxBytes) gives it. */
void AppendEventLine(std::string* out, const struct tm* date, const PageEvent& event,
                     size_t maxBytes);
