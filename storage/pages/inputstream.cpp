// SPDX-License-Identifier: GPL-3.0-or-later
// A file read as a stream.
#include "storage/pages/inputstream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "storage/pages/files.h"

// Serves a file or standard input in pieces out of one buffer held in the caller's struct. Opening
// makes at and end equal, which marks the buffer as empty; StreamRead copies from between them and
// calls FillStream only when they have met again. A second close does nothing, as fd is then -1.
int OpenInputStream(InputStream* stream, const char* path)
{
    stream->at = stream->end = 0;
    // Standard input is duplicated, so that closing the stream closes the copy and leaves
    // descriptor 0 open.
    stream->fd = strcmp(path, "-") == 0 ? dup(STDIN_FILENO)
                                        : FileCalls.openat(AT_FDCWD, path, O_RDONLY | O_CLOEXEC, 0);
    if (stream->fd < 0) {
        return FILEIO_FAILED;
    }
    struct stat info;
    if (FileCalls.fstat(stream->fd, &info) != 0 ||
        !(S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode))) {
        FileCalls.close(stream->fd);
        stream->fd = -1;
        return FILEIO_NOT_STREAM;
    }
    return FILEIO_OK;
}

/* Refills the buffer: 1 when it holds bytes, 0 at the end, -1 on failure. */
static int FillStream(InputStream* stream)
{
    for (;;) {
        ssize_t n = FileCalls.read(stream->fd, stream->buffer, sizeof stream->buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n == 0 ? 0 : -1;
        }
        stream->at = 0;
        stream->end = static_cast<size_t>(n);
        return 1;
    }
}

ssize_t StreamRead(InputStream* stream, void* data, size_t size)
{
    // One call never spans two fills: with 10 bytes left and a size of 100 it returns 10, and the
    // next call refills.
    if (stream->at == stream->end) {
        int filled = FillStream(stream);
        if (filled <= 0) {
            return filled;
        }
    }
    size_t n = std::min(size, stream->end - stream->at);
    memcpy(data, stream->buffer + stream->at, n);
    stream->at += n;
    return static_cast<ssize_t>(n);
}

void CloseInputStream(InputStream* stream)
{
    if (stream->fd >= 0) {
        FileCalls.close(stream->fd);
        stream->fd = -1;
    }
}
