// SPDX-License-Identifier: GPL-3.0-or-later
// The one reader of every command's arguments: a table of the options a
// command takes and the names of its positional arguments, so that each
// command reports bad arguments with the same messages.
#pragma once

typedef enum ArgKind {
    ARG_FLAG, /* no value; sets an int to 1 */
    ARG_INT,  /* a whole number min to max into an int */
    ARG_DATE, /* a date MM/DD/YY of the window into a long as DateOrder */
    ARG_TEXT, /* a text into a const char* */
} ArgKind;

typedef struct ArgOption {
    const char* name; /* "--from"; nullptr ends the table */
    ArgKind kind = ARG_FLAG;
    void* value = nullptr;
    /* What the value is, for "NAME needs ..." when it is missing. */
    const char* needs = nullptr;
    /* ARG_INT: the range, and what it counts for "NAME: ... from MIN to
       MAX, not 'VALUE'"; without it, a bad value repeats "NAME needs
       NEEDS, MIN to MAX". */
    int min = 0, max = 0;
    const char* counts = nullptr;
    /* ARG_TEXT: ADMIN_OK, or the usage error of a value it refuses. */
    int (*check)(const char* value) = nullptr;
} ArgOption;

/* Reads argv of command: options of the table in any place, and the
   positionals (a nullptr-ended list of where to store them) in order,
   all of them needed, "COMMAND needs NEEDS" when some are missing.
   ADMIN_OK, or the usage error has been reported and ADMIN_USAGE. */
int ReadArgs(const char* command, int argc, char** argv, const ArgOption* options,
             const char** const* positionals, const char* needs);

/* ReadArgs where only the first required positionals must be given; the
   others are left as they were when missing. */
int ReadSomeArgs(const char* command, int argc, char** argv, const ArgOption* options,
                 const char** const* positionals, int required, const char* needs);

/* For a command that takes no arguments: ADMIN_OK when argv is empty,
   else the usage error has been reported and ADMIN_USAGE. */
int ReadNoArgs(const char* command, int argc, char** argv);
