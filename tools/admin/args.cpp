// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/admin/args.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/admin/admin.h"
#include "tools/notes/dates.h"

/* While ArgSynopsis asks a command for its synopsis, the readers write it
   here instead of reading any argument. */
static std::string* Describing;

/* The option of a table entry without its value's name: "--from". */
static std::string OptionOf(const ArgOption* option)
{
    // A name without a space, such as that of a flag, is kept whole, since strcspn then stops at
    // its end.
    return std::string(option->name, strcspn(option->name, " "));
}

/* A whole number of digits alone, no sign or space, within the range. */
static int ReadWholeNumber(const char* text, int min, int max, int* number)
{
    // strtol itself would skip leading spaces and take a sign, so the first character is tested
    // here; this also refuses an empty text.
    if (text[0] < '0' || text[0] > '9') {
        return 0;
    }
    char* end;
    // strtol sets errno when the number overflows a long but never clears it, so an old error
    // would otherwise refuse a good number.
    errno = 0;
    long value = strtol(text, &end, 10);
    if (*end != '\0' || errno != 0 || value < min || value > max) {
        return 0;
    }
    *number = static_cast<int>(value);
    return 1;
}

/* The value of option, which follows it (nullptr when none does). */
static int ReadValue(const ArgOption* option, const char* value)
{
    const std::string name = OptionOf(option);
    // A leading sign decides for days from today: "-30" is read as 30 behind its sign and stored
    // as DayRef{1, -30}. Anything else goes on to be read as a date.
    if (option->kind == ARG_DAY && value != nullptr && (value[0] == '-' || value[0] == '+')) {
        int days;
        if (!ReadWholeNumber(value + 1, 0, DAY_REF_MAX_DAYS, &days)) {
            return AdminUsageError("%s: days from today from -%d to +%d, not '%s'", name.c_str(),
                                   DAY_REF_MAX_DAYS, DAY_REF_MAX_DAYS, value);
        }
        *static_cast<DayRef*>(option->value) = DayRef{1, value[0] == '-' ? -days : days};
        return ADMIN_OK;
    }
    // A missing value is passed on as nullptr too, since ReadDateOption has its own message for
    // it; date entries therefore need no "needs" text.
    if (option->kind == ARG_DATE || option->kind == ARG_DAY) {
        struct tm date;
        if (ReadDateOption(name.c_str(), value, &date) != ADMIN_OK) {
            return ADMIN_USAGE;
        }
        if (option->kind == ARG_DAY) {
            *static_cast<DayRef*>(option->value) = DayRef{0, DateOrder(&date)};
        } else {
            *static_cast<long*>(option->value) = DateOrder(&date);
        }
        return ADMIN_OK;
    }
    // A number without "counts" is let through even when missing, because its message below also
    // names the range.
    if (value == nullptr && (option->kind != ARG_INT || option->counts != nullptr)) {
        return AdminUsageError("%s needs %s", name.c_str(), option->needs);
    }
    if (option->kind == ARG_INT) {
        if (value != nullptr &&
            ReadWholeNumber(value, option->min, option->max, static_cast<int*>(option->value))) {
            return ADMIN_OK;
        }
        if (option->counts == nullptr) {
            return AdminUsageError("%s needs %s, %d to %d", name.c_str(), option->needs,
                                   option->min, option->max);
        }
        // The value is not nullptr here: a missing one with "counts" set has already been reported
        // above.
        return AdminUsageError("%s: %s from %d to %d, not '%s'", name.c_str(), option->counts,
                               option->min, option->max, value);
    }
    // The check comes before the store, so a refused value leaves the command's default in place.
    // What is stored is the pointer into argv, not a copy.
    if (option->check != nullptr && option->check(value) != ADMIN_OK) {
        return ADMIN_USAGE;
    }
    *static_cast<const char**>(option->value) = value;
    return ADMIN_OK;
}

/* "command operands [--option VALUE] ...". */
static std::string Synopsis(const char* command, const char* operands, const ArgOption* options)
{
    std::string synopsis = command;
    if (operands[0] != '\0') {
        synopsis = synopsis + " " + operands;
    }
    for (const ArgOption* option = options; option->name != nullptr; option++) {
        synopsis = synopsis + " [" + option->name + "]";
    }
    return synopsis;
}

int ReadArgs(const char* command, const char* operands, int argc, char** argv,
             const ArgOption* options, const char** const* positionals, const char* needs)
{
    int count = 0;
    while (positionals[count] != nullptr) {
        count++;
    }
    return ReadSomeArgs(command, operands, argc, argv, options, positionals, count, needs);
}

int ReadSomeArgs(const char* command, const char* operands, int argc, char** argv,
                 const ArgOption* options, const char** const* positionals, int required,
                 const char* needs)
{
    // This comes before any look at argv, and ADMIN_USAGE makes the command return as it does
    // after bad arguments, before it starts its work.
    if (Describing != nullptr) {
        *Describing = Synopsis(command, operands, options);
        return ADMIN_USAGE;
    }
    const char** const* next = positionals;
    for (int i = 0; i < argc; i++) {
        const char* arg = argv[i];
        const ArgOption* option = options;
        // The whole argument must equal the option, so "--days=3" matches no entry and ends as an
        // unknown option.
        while (option->name != nullptr && OptionOf(option) != arg) {
            option++;
        }
        if (option->name != nullptr) {
            // A value is taken from the next argument whatever it looks like, so "-30" behind a
            // day option is its value and not an unknown option. A repeated option overwrites the
            // earlier value.
            if (option->kind == ARG_FLAG) {
                *static_cast<int*>(option->value) = 1;
            } else if (ReadValue(option, i + 1 < argc ? argv[++i] : nullptr) != ADMIN_OK) {
                return ADMIN_USAGE;
            }
        } else if (arg[0] == '-' && arg[1] != '\0') {
            // A lone "-" does not get here; it counts as a positional.
            return AdminUsageError("%s: unknown option '%s'", command, arg);
        } else if (*next != nullptr) {
            **next++ = arg;
        } else {
            return AdminUsageError("%s: unexpected argument '%s'", command, arg);
        }
    }
    // next has moved on by one for each positional stored, so with "ID [URL]" and required 1, a
    // single argument is enough.
    if (next - positionals < required) {
        return AdminUsageError("%s needs %s", command, needs);
    }
    return ADMIN_OK;
}

int ReadNoArgs(const char* command, int argc, char** argv)
{
    if (Describing != nullptr) {
        *Describing = command;
        return ADMIN_USAGE;
    }
    if (argc != 0) {
        return AdminUsageError("%s takes no arguments: '%s'", command, argv[0]);
    }
    return ADMIN_OK;
}

std::string ArgSynopsis(int (*run)(int argc, char** argv))
{
    std::string synopsis;
    // The former target is put back after the call, so that Describing never keeps pointing at
    // this function's local string.
    std::string* outer = Describing;
    Describing = &synopsis;
    char* none[] = {nullptr};
    run(0, none);
    Describing = outer;
    return synopsis;
}
