// SPDX-License-Identifier: GPL-3.0-or-later
// Note text from outside the planner: what a note may hold, how a note is
// shown on a terminal without letting its bytes act on the terminal, and
// how it is written into a calendar that other programs read.
#pragma once

#include <ctime>
#include <string>

/* What a character of outside text is to the tool. */
enum NoteCharKind {
    NOTE_CHAR_TEXT,    /* shown as it is */
    NOTE_CHAR_CONTROL, /* C0, DEL, C1, a bidirectional override or isolate
                          (U+202A-U+202E, U+2066-U+2069): what a terminal
                          or a bidirectional layout acts on */
    NOTE_CHAR_STRAY,   /* a byte that begins no UTF-8 character */
};

/* The one rule for the characters of outside text, which the refusal of
   notes, the terminal escaping and the calendar texts all follow: the
   kind of the character at text[at], its length in bytes in *len (1 for
   a stray byte) and its code in *code (the byte for a stray one). */
int NoteCharAt(const std::string& text, size_t at, size_t* len, long* code);

/* Why text cannot be a note: it is not UTF-8, or it holds a control
   character (NOTE_CHAR_CONTROL). null when it can. */
const char* NoteRefusal(const std::string& text);

/* A note as the calendar texts of the sync and the export hold it: every
   stray byte is U+FFFD, as the planner shows it, and every control a
   space; the result is cut at a character to the bytes a slot holds, so
   that it always reads back as a note (SlotNoteRefusal takes it when it
   is not empty). A note of UTF-8 without controls, a slot long at most,
   stays as it is. */
std::string CalendarNote(const std::string& note);

/* Why the text of an event cannot be the note of a slot: it is empty, is
   longer than a slot holds, or NoteRefusal refuses it. null when it can;
   import and sync place events by this one rule. */
const char* SlotNoteRefusal(const std::string& text);

/* A note as the iCalendar reader gives it back: its CalendarNote, less
   the spaces at either end, which the reader drops. */
std::string NoteAsRead(const std::string& note);

/* Whether text read from an iCalendar file is the stored note: the two
   are the same once read. */
bool SameNoteText(const std::string& stored, const std::string& read);

/* The text with every such character, and every byte that is no UTF-8,
   written as an escape: "\xNN" for a byte, "\u{NNNN}" for a character,
   so that nothing printed acts on the terminal. Other text, backslashes
   included, stays as it is, as the planner shows it. */
std::string PrintableNote(const std::string& text);

/* The most of one text from outside (a note, a summary, a name) that a
   line of the tool's output shows: a note of a slot always fits, escaped. */
#define SHOWN_TEXT_MAX 1024

/* The one rule for outside text in a line that the tool writes to a
   terminal or a log: escaped as PrintableNote escapes it and, when that
   is longer than maxBytes, cut at a character or escape and ended with
   "…", maxBytes in all. */
std::string TerminalSafe(const std::string& text, size_t maxBytes);

/* A text of a CalDAV server (an href, a calendar's name) as a message of
   the sync shows it: TerminalSafe, cut to 160 bytes. */
std::string DavShown(const std::string& text);

/* TerminalSafe(text, maxBytes) appended to *out. */
void AppendTerminalSafe(std::string* out, const std::string& text, size_t maxBytes);

/* Appends the line of one note, "YYYY-MM-DD HH:00  note" and its end, the
   note as TerminalSafe(note, maxBytes) gives it: the line of the text
   export, of a search and of an import's dry run. */
void AppendNoteLine(std::string* out, const struct tm* date, int hour, const std::string& note,
                    size_t maxBytes);
