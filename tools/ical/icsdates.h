// SPDX-License-Identifier: GPL-3.0-or-later
// The date values of an event's content lines checked as text: libical
// reads "2026+3+1" as a date and keeps 30 February.
#pragma once

#include <cstddef>
#include <string>

/* Why a value of the content line number, of name and value (a list for
   EXDATE and RDATE), is no real date or date and time, as "line N: its
   NAME 'VALUE' ..."; "" when it is one, or when name is none of DTSTART,
   DTEND, RECURRENCE-ID, EXDATE and RDATE. */
std::string IcsBadDate(const std::string& name, const char* value, size_t number);
