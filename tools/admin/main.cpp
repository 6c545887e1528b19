// SPDX-License-Identifier: GPL-3.0-or-later
// vorlix-admin: looks after a planner folder from the command line.
#include <sys/prctl.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "storage/userlist.h"
#include "tools/admin/admin.h"
#include "tools/admin/args.h"
#include "tools/admin/folder.h"
#include "tools/notes/dates.h"

// Picks the command named on the command line from one table, enters the planner folder for it and
// runs it, after settling the options that need no folder. The same table yields the usage text
// and the synopsis list. Errors go to standard error through shared reporters, two of which return
// the usage status so that a caller can report and return in one statement. The status of the run
// passes through the closing of standard output last, where a failed write can still turn it into
// a failure.
static const char Help[] =
    "\n"
    "Looks after a planner folder: the one --folder DIR or VORLIX_FOLDER\n"
    "names, else the current directory when it holds " MAINFILE_NAME ",\n"
    "else the folder of vorlix-launch, $XDG_DATA_HOME/vorlix (by default\n"
    "~/.local/share/vorlix); init writes in the current directory unless\n"
    "--folder or VORLIX_FOLDER names another.\n"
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
    "  login     keep the key of the notes of user ID in the desktop's\n"
    "            keyring, after one check of the password\n"
    "  logout    remove that key from the keyring\n"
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
    "            calendar at URL, from 30 days back to a year ahead or\n"
    "            --from to --to; credentials from ~/.netrc or --netrc FILE;\n"
    "            --alarm gives the events a reminder MINUTES before;\n"
    "            --dry-run only shows what would change; the URL and\n"
    "            options not given are the last sync's; --status lists\n"
    "            what the last sync left on the server, and why\n"
    "\n"
    "export, import, agenda, search, remind and sync take the key from the\n"
    "keyring after a login, and otherwise ask for the password of the user,\n"
    "as passwd and login always do: on a terminal without echo, else one\n"
    "line of standard input each.\n"
    "import and sync write beside a running Vorlix to Do, which shows what\n"
    "they change; passwd and remove refuse while it runs in the folder.\n"
    "\n"
    "options:\n"
    "  --help        show this text and exit\n"
    "  --synopsis    show the synopsis of every command, one a line, and exit\n"
    "  --version     show the version and exit\n"
    "  --folder DIR  work in the planner folder DIR\n"
    "\n"
    "exit status: 0 on success, 1 on failure or when check or import\n"
    "reported anything, 2 on a usage error; search, as grep: 0 when it\n"
    "found a note, 1 when it found none, 2 when it failed\n";

// The function pointer is also the command's identity: the synopsis is looked up by it, and init
// is recognised by comparing it.
typedef struct AdminCommand {
    const char* name;
    int (*run)(int argc, char** argv);
} AdminCommand;

// The order here is the order of the usage lines and of --synopsis. The descriptions in Help are
// separate text, so a new command needs an entry in both.
static const AdminCommand Commands[] = {
    {"init", AdminInit},     {"users", AdminUsers},   {"check", AdminCheck},
    {"export", AdminExport}, {"import", AdminImport}, {"passwd", AdminPasswd},
    {"remove", AdminRemove}, {"agenda", AdminAgenda}, {"search", AdminSearch},
    {"remind", AdminRemind}, {"sync", AdminSync},     {"login", AdminLogin},
    {"logout", AdminLogout},
};

/* The parts of a synopsis that a line may not break: each word, and each
   option in brackets with its value. */
static std::vector<std::string> SynopsisParts(const std::string& synopsis)
{
    std::vector<std::string> parts;
    std::string part;
    int depth = 0;
    for (char c : synopsis) {
        // Only a space outside brackets ends a part: "export [--from DATE] ID" gives "export",
        // "[--from DATE]" and "ID", because the depth is 1 at the space before DATE.
        if (c == ' ' && depth == 0) {
            parts.push_back(part);
            part.clear();
            continue;
        }
        depth += c == '[' ? 1 : c == ']' ? -1 : 0;
        part += c;
    }
    // The last part has no space after it to end it. This also means that there is at least one
    // part, so the caller may take the first without a check.
    parts.push_back(part);
    return parts;
}

/* The usage lines: the synopsis of every command, each line at most 79
   columns, a continued one under the command's first operand. */
static std::string UsageText(void)
{
    std::string text =
        "usage: vorlix-admin [--help | --synopsis | --version] [--folder DIR] COMMAND\n";
    for (const AdminCommand& command : Commands) {
        const std::vector<std::string> parts = SynopsisParts(ArgSynopsis(command.run));
        std::string line = "       vorlix-admin " + parts[0];
        // The column where the first operand starts. For "login" the line so far is 7 + 12 + 1 + 5
        // = 25 characters, so operands start after 26.
        const size_t indent = line.size() + 1;
        for (size_t i = 1; i < parts.size(); i++) {
            // The 1 is the space put before the part: a line of 70 takes a part of 8 (79 in all)
            // but not one of 9. Parts are not split, so one wider than the room left after the
            // indent would still run past 79.
            if (line.size() + 1 + parts[i].size() > 79) {
                text += line + "\n";
                // One space short of the indent, because the append below adds the space before
                // the part.
                line = std::string(indent - 1, ' ');
            }
            line += " " + parts[i];
        }
        text += line + "\n";
    }
    return text;
}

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
    // The temporary string lives until the end of this statement, so its characters may be passed
    // on directly.
    fputs(UsageText().c_str(), stderr);
    return ADMIN_USAGE;
}

// For a command line that is well formed but holds a bad value: same status as a usage error, but
// with a one-line hint, so that the message is not buried under the whole usage text.
int AdminValueError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ReportError(format, args);
    va_end(args);
    fputs("Try 'vorlix-admin --help'\n", stderr);
    return ADMIN_USAGE;
}

/* The forms a date option takes, for its errors. */
#define DATE_FORMS "YYYY-MM-DD, MM/DD/YYYY or MM/DD/YY of 1995-2094"

int ReadDateOption(const char* option, const char* value, struct tm* date)
{
    if (value == nullptr) {
        return AdminValueError("%s needs a date " DATE_FORMS, option);
    }
    if (!ReadOptionDate(value, date)) {
        // DATE_FORMS is joined into the format string itself, so a percent sign added to it would
        // be read as a conversion.
        return AdminValueError("%s: '%s' is no date " DATE_FORMS, option, value);
    }
    return ADMIN_OK;
}

/* Why a write to standard output failed before the close, where it was
   seen: a write that fails as it empties the buffer leaves nothing for
   the close to fail on and to say why. */
static int OutputFailure;

/* Every command writes to standard output through its buffer; this one
   place empties and closes it, so that no failed write (a full disk, a
   closed pipe) goes unreported or leaves the exit code 0. */
static int CloseOutput(int code)
{
    // Read before the close, since the stream may not be touched after it.
    const bool failedBefore = ferror(stdout) != 0;
    // Cleared so that a value left by some earlier call is not reported as the reason.
    errno = 0;
    // The close stands first in the condition so that it is done even when a write had already
    // failed.
    if (fclose(stdout) != 0 || failedBefore) {
        // The close's own reason wins, then the one noted at an earlier write. Both can be 0, when
        // an earlier write failed unnoted and the close succeeded; the message then gives no
        // reason.
        const int why = errno != 0 ? errno : OutputFailure;
        if (why != 0) {
            AdminError("cannot write to standard output: %s", strerror(why));
        } else {
            AdminError("cannot write to standard output");
        }
        return ADMIN_FAILED;
    }
    return code;
}

static int RunCommand(int argc, char** argv)
{
    // This option, --synopsis and --version count only as the first argument and are answered
    // before a folder is looked for, so they work where there is no planner folder.
    if (argc >= 2 && strcmp(argv[1], "--help") == 0) {
        if (fputs(UsageText().c_str(), stdout) == EOF || fputs(Help, stdout) == EOF) {
            // Noted at once, as CloseOutput clears errno. The status returned is still ADMIN_OK;
            // CloseOutput sees the stream's error mark and changes it.
            OutputFailure = errno;
        }
        return ADMIN_OK;
    }
    if (argc >= 2 && strcmp(argv[1], "--synopsis") == 0) {
        for (const AdminCommand& command : Commands) {
            printf("%s\n", ArgSynopsis(command.run).c_str());
        }
        return ADMIN_OK;
    }
    if (argc >= 2 && strcmp(argv[1], "--version") == 0) {
        printf("vorlix-admin %s\n", VORLIX_VERSION);
        return ADMIN_OK;
    }
    const char* folder = nullptr;
    if (argc >= 2 && strcmp(argv[1], "--folder") == 0) {
        if (argc < 3) {
            return AdminUsageError("--folder needs a folder");
        }
        folder = argv[2];
        // Shifts the arguments so that the command is again at index 1: "vorlix-admin --folder DIR
        // users" goes from 4 arguments to 2, with "users" at argv[1]. With no command after DIR, 1
        // is left and the next check reports it.
        argc -= 2;
        argv += 2;
    }
    if (argc < 2) {
        return AdminUsageError("no command given");
    }
    for (const AdminCommand& command : Commands) {
        if (strcmp(argv[1], command.name) == 0) {
            // The folder is entered only once the name has matched, so an unknown command is
            // reported without looking for one. A null folder means that --folder was not given;
            // the second argument is true for init alone, which has to work where no startup file
            // exists yet.
            if (EnterPlannerFolder(folder, command.run == AdminInit) != ADMIN_OK) {
                return ADMIN_FAILED;
            }
            // The command gets only what follows its name, so its argv[0] is its first argument
            // and its argc may be 0.
            return command.run(argc - 2, argv + 2);
        }
    }
    return AdminUsageError("unknown command '%s'", argv[1]);
}

int main(int argc, char** argv)
{
    // A password or the key of the notes may be read: no core dump of the
    // tool is written, and no debugger of the same user attaches to it.
    if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
        AdminError("cannot keep the password out of core dumps: %s", strerror(errno));
        // Stops before any argument is looked at. Nothing has been written to standard output yet,
        // so there is no output to close and check.
        return ADMIN_FAILED;
    }
    // Commands return their status instead of exiting, so that usage errors and failures also pass
    // through CloseOutput.
    return CloseOutput(RunCommand(argc, argv));
}
