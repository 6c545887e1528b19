// SPDX-License-Identifier: GPL-3.0-or-later
// iCalendar (RFC 5545) text: the content lines that export writes and the
// events that import reads.
#pragma once

#include <string>
#include <vector>

/* A property value of type TEXT with backslash, semicolon, comma and line
   end escaped. */
std::string IcsEscapeText(const std::string& text);

/* The escapes of a TEXT value undone. */
std::string IcsUnescapeText(const std::string& value);

/* One content line, folded so that no line is longer than 75 octets
   without its line end and no UTF-8 character is split, each line ended
   by CRLF. */
std::string IcsFoldLine(const std::string& line);

/* The content lines of a calendar text, unfolded: a line end followed by
   a blank or a tab joins the lines. Lines may end in CRLF or LF alone. */
std::vector<std::string> IcsUnfold(const std::string& text);

/* An event as import needs it: where it starts and its summary. */
typedef struct _IcsEvent {
    std::string start;       /* the value of DTSTART */
    std::string startParams; /* its parameters, ";VALUE=DATE" for example */
    std::string summary;     /* unescaped */
} IcsEvent;

/* The events of a calendar text, in file order. Properties of other
   components, and components inside an event (alarms), are passed over. */
std::vector<IcsEvent> IcsReadEvents(const std::string& text);
