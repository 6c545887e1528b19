// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/admin/args.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tools/admin/admin.h"
#include "tools/notes/dates.h"

/* A whole number of digits alone, no sign or space, within the range. */
static int ReadWholeNumber(const char* text, int min, int max, int* number)
{
    if (text[0] < '0' || text[0] > '9') {
        return 0;
    }
    char* end;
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
    if (option->kind == ARG_DATE) {
        struct tm date;
        if (ReadDateOption(option->name, value, &date) != ADMIN_OK) {
            return ADMIN_USAGE;
        }
        *static_cast<long*>(option->value) = DateOrder(&date);
        return ADMIN_OK;
    }
    if (value == nullptr && (option->kind != ARG_INT || option->counts != nullptr)) {
        return AdminUsageError("%s needs %s", option->name, option->needs);
    }
    if (option->kind == ARG_INT) {
        if (value != nullptr &&
            ReadWholeNumber(value, option->min, option->max, static_cast<int*>(option->value))) {
            return ADMIN_OK;
        }
        if (option->counts == nullptr) {
            return AdminUsageError("%s needs %s, %d to %d", option->name, option->needs,
                                   option->min, option->max);
        }
        return AdminUsageError("%s: %s from %d to %d, not '%s'", option->name, option->counts,
                               option->min, option->max, value);
    }
    if (option->check != nullptr && option->check(value) != ADMIN_OK) {
        return ADMIN_USAGE;
    }
    *static_cast<const char**>(option->value) = value;
    return ADMIN_OK;
}

int ReadArgs(const char* command, int argc, char** argv, const ArgOption* options,
             const char** const* positionals, const char* needs)
{
    int count = 0;
    while (positionals[count] != nullptr) {
        count++;
    }
    return ReadSomeArgs(command, argc, argv, options, positionals, count, needs);
}

int ReadSomeArgs(const char* command, int argc, char** argv, const ArgOption* options,
                 const char** const* positionals, int required, const char* needs)
{
    const char** const* next = positionals;
    for (int i = 0; i < argc; i++) {
        const char* arg = argv[i];
        const ArgOption* option = options;
        while (option->name != nullptr && strcmp(option->name, arg) != 0) {
            option++;
        }
        if (option->name != nullptr) {
            if (option->kind == ARG_FLAG) {
                *static_cast<int*>(option->value) = 1;
            } else if (ReadValue(option, i + 1 < argc ? argv[++i] : nullptr) != ADMIN_OK) {
                return ADMIN_USAGE;
            }
        } else if (arg[0] == '-' && arg[1] != '\0') {
            return AdminUsageError("%s: unknown option '%s'", command, arg);
        } else if (*next != nullptr) {
            **next++ = arg;
        } else {
            return AdminUsageError("%s: unexpected argument '%s'", command, arg);
        }
    }
    if (next - positionals < required) {
        return AdminUsageError("%s needs %s", command, needs);
    }
    return ADMIN_OK;
}

int ReadNoArgs(const char* command, int argc, char** argv)
{
    if (argc != 0) {
        return AdminUsageError("%s takes no arguments: '%s'", command, argv[0]);
    }
    return ADMIN_OK;
}
