// SPDX-License-Identifier: GPL-3.0-or-later
// A file read as a stream from start to end, in pieces, however large it
// is: a calendar file to import.
#pragma once

#include <sys/types.h>

#include <cstddef>

typedef struct InputStream {
    int fd;
    size_t at, end;
    unsigned char buffer[65536];
} InputStream;

/* Opens path ("-" for standard input) for StreamRead. Only a regular file
   or a pipe is taken: FILEIO_NOT_STREAM for anything else (a folder, a
   device), FILEIO_FAILED when it cannot be opened. */
int OpenInputStream(InputStream* stream, const char* path);

/* Up to size bytes of the stream into data: the number read, 0 at the end,
   -1 when reading failed. */
ssize_t StreamRead(InputStream* stream, void* data, size_t size);

void CloseInputStream(InputStream* stream);
