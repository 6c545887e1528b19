// SPDX-License-Identifier: GPL-3.0-or-later
// What the commands of vorlix-admin share: exit codes, messages, and the
// entry point of each command. Every command runs in the planner folder
// that is the current directory and gets the arguments behind its name.
#pragma once

#include <ctime>

/* Exit codes, as common command-line tools use them. */
#define ADMIN_OK 0
#define ADMIN_FAILED 1
#define ADMIN_USAGE 2

/* "vorlix-admin: " and the formatted message on standard error. */
void AdminError(const char* format, ...) __attribute__((format(printf, 1, 2)));

/* The message as AdminError, then the usage lines; returns ADMIN_USAGE. */
int AdminUsageError(const char* format, ...) __attribute__((format(printf, 1, 2)));

/* The message as AdminError, then "Try 'vorlix-admin --help'" instead of
   the usage lines; returns ADMIN_USAGE. */
int AdminValueError(const char* format, ...) __attribute__((format(printf, 1, 2)));

/* Reads the value of a date option such as --from (YYYY-MM-DD, MM/DD/YYYY
   or MM/DD/YY of the window) into date: ADMIN_OK, or the usage error. */
int ReadDateOption(const char* option, const char* value, struct tm* date);

int AdminInit(int argc, char** argv);
int AdminUsers(int argc, char** argv);
int AdminCheck(int argc, char** argv);
int AdminExport(int argc, char** argv);
int AdminImport(int argc, char** argv);
int AdminPasswd(int argc, char** argv);
int AdminRemove(int argc, char** argv);
int AdminAgenda(int argc, char** argv);
int AdminSearch(int argc, char** argv);
int AdminRemind(int argc, char** argv);
int AdminSync(int argc, char** argv);
int AdminLogin(int argc, char** argv);
int AdminLogout(int argc, char** argv);
