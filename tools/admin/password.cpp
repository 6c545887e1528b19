// SPDX-License-Identifier: GPL-3.0-or-later
// The password prompt: the terminal echoes nothing while the password is
// typed, and the typed bytes are read straight from the descriptor so that
// no copy is left behind in a buffer of the C library.
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "tools/admin/account.h"

/* Reads one line from fd into buffer (the line end dropped, bytes beyond
   size - 1 dropped too). -1 when the input ended before any byte. */
static int ReadLine(int fd, char* buffer, size_t size)
{
    size_t kept = 0;
    int any = 0;
    for (;;) {
        char c;
        ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0 || c == '\n') {
            any |= n > 0;
            break;
        }
        any = 1;
        if (kept + 1 < size) {
            buffer[kept++] = c;
        }
    }
    if (kept > 0 && buffer[kept - 1] == '\r') {
        kept--;
    }
    buffer[kept] = '\0';
    return any ? 0 : -1;
}

int ReadPassword(char* buffer, size_t size)
{
    return ReadPasswordAs("Password: ", buffer, size);
}

int ReadPasswordAs(const char* prompt, char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0) {
        return -1;
    }
    struct termios saved;
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved) != 0) {
        return ReadLine(STDIN_FILENO, buffer, size);
    }
    struct termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    fputs(prompt, stderr);
    fflush(stderr);
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) {
        return -1;
    }
    int result = ReadLine(STDIN_FILENO, buffer, size);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    return result;
}
