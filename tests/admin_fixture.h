// SPDX-License-Identifier: GPL-3.0-or-later
// A planner folder made by the planner's own code: two users registered by
// the logon check, and pages entered as the note dialog enters them and
// saved by the planner's save. The admin tests and the iCalendar test
// start from it.
#pragma once

/* One note of the user anna: its date as typed (MM/DD/YY), hour and text. */
struct FixtureNote {
    const char* date;
    int hour;
    const char* text;
};

extern const FixtureNote FixtureNotes[];
extern const int FixtureNoteCount;

#define FIXTURE_ID "anna"
#define FIXTURE_PASSWORD "s3cret"
#define FIXTURE_OTHER_ID "bert"
#define FIXTURE_OTHER_PASSWORD "pw"

/* When every user file was last written: 2 January 2024, 03:04:05 UTC. */
#define FIXTURE_MTIME 1704164645

/* Registers users and saves notes into the current directory, which
   holds nothing yet. With withNotes 0 only the users are registered.
   Returns 0, or -1 when a step failed. */
int MakePlannerFolder(int withNotes);

/* Registers id with password in the startup file of the current
   directory, as a first logon does. */
int RegisterUser(const char* id, const char* password);

/* Enters text at the hour (8-20) of the date (MM/DD/YY) of the logged-on
   user and saves the page, as the planner does; beforeSave, when given,
   runs between the two, as the page stays open unsaved. */
int SaveNote(const char* id, const char* password, const char* date, int hour, const char* text,
             void (*beforeSave)(void) = nullptr);
