// SPDX-License-Identifier: GPL-3.0-or-later
// The one reader of every command's arguments: a table of the options a
// command takes and the names of its positional arguments, so that each
// command reports bad arguments with the same messages. The same tables
// make the command line's synopsis, which the usage text, the manual page
// and the shell completion follow.
#pragma once

#include <string>

typedef enum ArgKind {
    ARG_FLAG, /* no value; sets an int to 1 */
    ARG_INT,  /* a whole number min to max into an int */
    ARG_DATE, /* a date MM/DD/YY of the window into a long as DateOrder */
    ARG_TEXT, /* a text into a const char* */
    ARG_DAY,  /* a date MM/DD/YY of the window, or days from today ("-30",
                 "+365"), into a DayRef of tools/notes/dates.h */
} ArgKind;

typedef struct ArgOption {
    /* "--from MM/DD/YY": the option, and for one that takes a value the
       value's name after a space; nullptr ends the table. */
    const char* name;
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
   all of them needed, "COMMAND needs NEEDS" when some are missing;
   operands names them for the synopsis ("ID FILE.ics"). ADMIN_OK, or the
   usage error has been reported and ADMIN_USAGE. */
int ReadArgs(const char* command, const char* operands, int argc, char** argv,
             const ArgOption* options, const char** const* positionals, const char* needs);

/* ReadArgs where only the first required positionals must be given; the
   others are left as they were when missing (operands shows them in
   brackets, "ID [URL]"). */
int ReadSomeArgs(const char* command, const char* operands, int argc, char** argv,
                 const ArgOption* options, const char** const* positionals, int required,
                 const char* needs);

/* For a command that takes no arguments: ADMIN_OK when argv is empty,
   else the usage error has been reported and ADMIN_USAGE. */
int ReadNoArgs(const char* command, int argc, char** argv);

/* The synopsis of the command that run starts, made from the table it
   reads its arguments with: "export ID [--from MM/DD/YY] ... [--alarm
   MINUTES]". run is called without arguments while the reader only
   takes note of its table, so it does nothing else. */
std::string ArgSynopsis(int (*run)(int argc, char** argv));
