// SPDX-License-Identifier: GPL-3.0-or-later
// Every file the planner reads or writes goes through here: a small file
// is read whole into a buffer, and a file is written by building it in a
// temporary file beside the target and renaming that over the target, so a
// failed save never leaves a half-written file in place of a good one.
#pragma once

#include <sys/types.h>

#include <cstddef>

/* The system calls behind every file access, in one table. The planner
   never changes it; a test may point one entry at a function of its own to
   make that call fail, and must put the entry back afterwards. */
typedef struct _FileCallTable {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void* buf, size_t count);
    ssize_t (*write)(int fd, const void* buf, size_t count);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*rename)(const char* from, const char* to);
    int (*link)(const char* from, const char* to);
    int (*unlink)(const char* path);
    int (*syncfs)(int fd);
} FileCallTable;

extern FileCallTable FileCalls;

/* Results of the functions below; errno tells the cause of a failure. */
#define FILEIO_OK 0
#define FILEIO_FAILED (-1)
#define FILEIO_EXISTS (-2)     /* WriteFileNew only: the target is there */
#define FILEIO_NOT_STREAM (-3) /* OpenInputStream only: no regular file or pipe */

/* Reads at most size bytes of the file at path into data and sets *got to
   the number read; bytes behind size are not read. FILEIO_FAILED when the
   file cannot be opened or read. */
int ReadSmallFile(const char* path, unsigned char* data, size_t size, size_t* got);

/* Replaces the file at path, or creates it, with exactly size bytes of
   data, flushed to disk. On failure the old file is as it was and no
   temporary file is left behind. */
int WriteFileAtomic(const char* path, const void* data, size_t size);

/* Like WriteFileAtomic, but never replaces a file: FILEIO_EXISTS when the
   target exists, and then nothing is changed. */
int WriteFileNew(const char* path, const void* data, size_t size);

/* A save cut short by the end of its process (a kill, a power cut) leaves
   its temporary file behind, since only that process could have removed
   it. Removes from dir the temporary files of processes that no longer
   run; the files themselves are never read. */
void RemoveStaleTempFiles(const char* dir);

/* Deferred writes, for a command that writes many files at once: between
   DeferWrites and CommitWrites, WriteFileAtomic only fills the temporary
   file of its target (without flushing it) and ReadSmallFile of the target
   reads that temporary file, so a file written earlier in the batch reads
   back as written. CommitWrites flushes them all with one syncfs of the
   file system, then renames each over its target and flushes each folder
   once; only then are they durable. AbandonWrites removes them, leaving
   every target as it was. Each folder written to is held by name. */
void DeferWrites(void);

/* FILEIO_OK, or FILEIO_FAILED when the flush or a rename failed; the files
   not yet renamed are then removed, the renamed ones are complete. */
int CommitWrites(void);

void AbandonWrites(void);

/* A file read as a stream from start to end, in pieces, however large it
   is. */
typedef struct _InputStream {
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
