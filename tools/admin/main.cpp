// SPDX-License-Identifier: GPL-3.0-or-later
// vorlix-admin: looks after a planner folder from the command line.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "storage/userlist.h"
#include "tools/admin/admin.h"
#include "tools/notes/dates.h"

static const char Usage[] =
    "usage: vorlix-admin [--help] COMMAND\n"
    "       vorlix-admin init | users | check\n"
    "       vorlix-admin export ID [--from MM/DD/YY] [--to MM/DD/YY] [--format ics|text]\n"
    "                           [--alarm MINUTES]\n"
    "       vorlix-admin import ID FILE.ics [--dry-run] [--from MM/DD/YY] [--to MM/DD/YY]\n"
    "                           [--tz ZONE]\n"
    "       vorlix-admin passwd ID | remove ID [--delete-notes]\n"
    "       vorlix-admin agenda ID [--from MM/DD/YY] [--days N]\n"
    "       vorlix-admin search ID TEXT [--from MM/DD/YY] [--to MM/DD/YY]\n"
    "       vorlix-admin remind ID [--before MINUTES]\n"
    "       vorlix-admin sync ID URL [--from MM/DD/YY] [--to MM/DD/YY] [--alarm MINUTES]\n"
    "                    [--netrc FILE] [--cacert FILE] [--dry-run] [--reset]\n";

static const char Help[] =
    "\n"
    "Looks after the planner folder in the current directory.\n"
    "\n"
    "commands:\n"
    "  init      write the startup file " MAINFILE_NAME " of an empty user list;\n"
    "            an existing startup file is never replaced\n"
    "  users     list the registered user IDs, one a line\n"
    "  check     report every file that is not as the planner writes it;\n"
    "            changes nothing\n"
    "  export    write the notes of user ID to standard output, as iCalendar\n"
    "            (the default) or as text lines \"YYYY-MM-DD HH:00  note\";\n"
    "            --from and --to limit the dates; --alarm gives every event\n"
    "            an alarm MINUTES before it\n"
    "  import    add the events of FILE.ics (\"-\" for standard input) that\n"
    "            start on the hour as notes of user ID, in every hour row\n"
    "            from 8:00 to 20:00 that they cover, in local time (or that\n"
    "            of --tz ZONE); a repeating event is added from --from to\n"
    "            --to (by default from today to the end of next year), which\n"
    "            limit all events when given; what does not fit, a slot\n"
    "            holding another note and what a page cannot hold are\n"
    "            reported; --dry-run shows what would be added and changes\n"
    "            nothing\n"
    "  passwd    change the password of user ID: asks the old password and\n"
    "            the new one twice\n"
    "  remove    remove user ID from the list; the notes are kept in the\n"
    "            folder ID.removed-YYYYMMDD, or deleted with --delete-notes;\n"
    "            asks first on a terminal\n"
    "  agenda    the notes of user ID on 7 days from today, or on N days\n"
    "            from the --from date, under the heading of each day\n"
    "  search    every note of user ID that holds TEXT, letter case aside,\n"
    "            as lines \"YYYY-MM-DD HH:00  note\"; --from and --to limit\n"
    "            the dates\n"
    "  remind    run until stopped and, MINUTES (default 10) before each hour\n"
    "            of today that holds a note of user ID, show the note as a\n"
    "            desktop notification, or as a line on standard output where\n"
    "            there is no notification service; changes nothing\n"
    "  sync      a two-way sync of the notes of user ID with the CalDAV\n"
    "            calendar at URL, from 30 days back to a year ahead unless\n"
    "            --from and --to say otherwise; credentials come from\n"
    "            ~/.netrc or --netrc FILE; --alarm gives every event it\n"
    "            writes a reminder MINUTES before; --dry-run shows what\n"
    "            would change and changes nothing; --reset forgets what the\n"
    "            last sync agreed on and syncs as the first time\n"
    "\n"
    "export, import, passwd, agenda, search, remind and sync ask for the\n"
    "password of the user: on a terminal without echo, else one line of\n"
    "standard input each.\n"
    "import, passwd, remove and sync refuse while Vorlix to Do runs in the folder.\n"
    "\n"
    "options:\n"
    "  --help    show this text and exit\n"
    "\n"
    "exit status: 0 on success, 1 on failure, when check or import\n"
    "reported anything or when search found nothing, 2 on a usage error\n";

/* "vorlix-admin: " and the message, on one line of standard error. */
static void ReportError(const char* format, va_list args)
{
    fputs("vorlix-admin: ", stderr);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
}

void AdminError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ReportError(format, args);
    va_end(args);
}

int AdminUsageError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ReportError(format, args);
    va_end(args);
    fputs(Usage, stderr);
    return ADMIN_USAGE;
}

int ReadDateOption(const char* option, const char* value, struct tm* date)
{
    if (value == nullptr) {
        return AdminUsageError("%s needs a date MM/DD/YY", option);
    }
    if (!ReadWindowDate(value, date)) {
        return AdminUsageError("%s: no date MM/DD/YY of 1995-2094: '%s'", option, value);
    }
    return ADMIN_OK;
}

typedef struct AdminCommand {
    const char* name;
    int (*run)(int argc, char** argv);
} AdminCommand;

static const AdminCommand Commands[] = {
    {"init", AdminInit},     {"users", AdminUsers},   {"check", AdminCheck},
    {"export", AdminExport}, {"import", AdminImport}, {"passwd", AdminPasswd},
    {"remove", AdminRemove}, {"agenda", AdminAgenda}, {"search", AdminSearch},
    {"remind", AdminRemind}, {"sync", AdminSync},
};

/* Every command writes to standard output through its buffer; this one
   place empties and closes it, so that no failed write (a full disk, a
   closed pipe) goes unreported or leaves the exit code 0. */
static int CloseOutput(int code)
{
    const bool failedBefore = ferror(stdout) != 0;
    errno = 0;
    if (fclose(stdout) != 0 || failedBefore) {
        if (errno != 0) {
            AdminError("cannot write to standard output: %s", strerror(errno));
        } else {
            AdminError("cannot write to standard output");
        }
        return ADMIN_FAILED;
    }
    return code;
}

static int RunCommand(int argc, char** argv)
{
    if (argc >= 2 && strcmp(argv[1], "--help") == 0) {
        fputs(Usage, stdout);
        fputs(Help, stdout);
        return ADMIN_OK;
    }
    if (argc < 2) {
        return AdminUsageError("no command given");
    }
    for (const AdminCommand& command : Commands) {
        if (strcmp(argv[1], command.name) == 0) {
            return command.run(argc - 2, argv + 2);
        }
    }
    return AdminUsageError("unknown command '%s'", argv[1]);
}

int main(int argc, char** argv)
{
    return CloseOutput(RunCommand(argc, argv));
}
