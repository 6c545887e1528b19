// SPDX-License-Identifier: GPL-3.0-or-later
// One page of the logged-on user, read and changed through the planner's
// own code, so that vorlix-admin writes user files exactly as the planner
// does.
#pragma once

#include <ctime>
#include <string>

#include "daypage/slots.h"

/* The longest note a slot holds, in bytes: its field less the zero. */
#define NOTE_MAX_BYTES 127

/* Makes date the current date and loads the user's page of it as the
   planner does after a date step; FileName then names its user file.
   Returns UserFileState: USERFILE_UNREADABLE for a file that exists but
   cannot be read, which the caller must report. */
int LoadPageOf(const struct tm* date);

/* The note of a slot: empty for an empty slot or a note of only blanks. */
std::string SlotNote(int slot);

/* The same into *note, whose room is used again: for a reader of many. */
void SlotNoteInto(int slot, std::string* note);

/* The same of a page read apart from the planner's (ReadUserFileOf). */
void PageNoteInto(const DataLineEntry* page, int slot, std::string* note);

/* Enters text into slot as the planner does when the note entry dialog
   is accepted after a click on the slot's row. */
void EnterNote(int slot, const char* text);

/* Empties slot as a page is emptied before a load. */
void ClearNote(int slot);

/* 1 when the slot holds a note, even one of only blanks. */
int SlotFilled(int slot);
