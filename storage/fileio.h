// SPDX-License-Identifier: GPL-3.0-or-later
// Every file the planner reads or writes goes through here: a small file
// is read whole into a buffer, and a file is written by building it in a
// temporary file beside the target and renaming that over the target, so a
// failed save never leaves a half-written file in place of a good one.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

/* The system calls behind every file access, in one table. A file is
   reached through its open folder (openat on the folder's descriptor), so
   that nothing can swap the folder between the calls of one save. The
   planner never changes the table; a test may point one entry at a
   function of its own to make that call fail, and must put the entry back
   afterwards. */
typedef struct FileCallTable {
    int (*openat)(int dir, const char* path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void* buf, size_t count);
    ssize_t (*write)(int fd, const void* buf, size_t count);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*renameat)(int fromDir, const char* from, int toDir, const char* to);
    int (*linkat)(int fromDir, const char* from, int toDir, const char* to, int flags);
    int (*unlinkat)(int dir, const char* path, int flags);
    int (*fstat)(int fd, struct stat* info);
    int (*syncfs)(int fd);
} FileCallTable;

extern FileCallTable FileCalls;

/* Results of the functions below; errno tells the cause of a failure. */
#define FILEIO_OK 0
#define FILEIO_FAILED (-1)
#define FILEIO_EXISTS (-2)     /* WriteFileNew only: the target is there */
#define FILEIO_MISSING (-3)    /* ReadSmallFile only: there is no such file */
#define FILEIO_NOT_STREAM (-4) /* OpenInputStream only: no regular file or pipe */

/* Reads at most size bytes of the file at path into data and sets *got to
   the number read; bytes behind size are not read. FILEIO_MISSING when
   neither the file nor its folder exists; FILEIO_FAILED when something
   exists under the name that cannot be read whole: a file without the
   right to read it, a read error, a directory, a named pipe or device, or
   a symbolic link in place of the file or of its folder. Only a missing
   file may be taken for an empty one. */
int ReadSmallFile(const char* path, unsigned char* data, size_t size, size_t* got);

/* Keeps the folder dir open until ReleaseFolder or the next HoldFolder:
   every later access to a file of that folder, named by dir as given here
   ("dir/name"), goes through the one descriptor instead of opening the
   folder again. A program that works on the pages of one folder holds it
   for the while. FILEIO_FAILED when dir cannot be opened; then no folder
   is held and every access opens its folder as before. */
int HoldFolder(const char* dir);

void ReleaseFolder(void);

/* Reads the names of the held folder once, for a process that holds the
   planner folder's lock, so that no other program adds a file meanwhile:
   until the next HoldFolder, ReleaseFolder or CommitWrites, a file of the
   folder that is not among them, and that this process did not write, is
   known to be missing without asking the system (its read gives
   FILEIO_MISSING, a new version of it the mode of a new file). */
int ListHeldFolder(void);

/* The status of the file at path, through the held folder when it is the
   file's; a symbolic link is not followed. FILEIO_FAILED when it cannot
   be told, and with ENOENT for a file written while writes are deferred,
   which is not in place before the commit. */
int FileStatus(const char* path, struct stat* info);

/* Replaces the file at path, or creates it, with exactly size bytes of
   data, flushed to disk. A new file can be read and written by its owner
   only, whatever the umask; a replaced file keeps its mode. A symbolic
   link in place of the file is replaced, never written through, and one in
   place of its folder makes the write fail. On failure the old file is as
   it was and no temporary file is left behind. Once the new file has taken
   the old one's place the write has succeeded, even when the folder
   cannot be flushed to disk afterwards. */
int WriteFileAtomic(const char* path, const void* data, size_t size);

/* Like WriteFileAtomic, but never replaces a file: FILEIO_EXISTS when the
   target exists, and then nothing is changed. */
int WriteFileNew(const char* path, const void* data, size_t size);

/* A save cut short by the end of its process (a kill, a power cut) leaves
   its temporary file behind, since only that process could have removed
   it. Removes from dir the temporary files "<target>.<pid>.<n>.tmp" of
   processes that no longer run, but only where isOwnTarget(target) says
   the target is a file the planner writes there: a name of the same shape
   that belongs to someone else stays. The files are never read. */
void RemoveStaleTempFiles(const char* dir, int (*isOwnTarget)(const char* target));

/* Deferred writes, for a command that writes many files at once: between
   DeferWrites and CommitWrites, WriteFileAtomic only hands the bytes of its
   target to a writer thread, which fills the target's temporary file
   (without flushing it), and ReadSmallFile of the target reads those bytes
   or that temporary file, so a file written earlier in the batch reads
   back as written. CommitWrites flushes them all with one syncfs of the
   file system, then renames each over its target and flushes each folder
   once; only then are they durable. AbandonWrites removes them, leaving
   every target as it was. Each folder written to is held by name.

   A write handed on that fails stops the writer: nothing is written after
   it, and the next WriteFileAtomic, FinishWrites and CommitWrites fail
   with its errno; FailedWritePath tells the path it was given. */
void DeferWrites(void);

/* Waits until every write handed on is in its temporary file: FILEIO_OK,
   or FILEIO_FAILED with the errno of the first that failed. */
int FinishWrites(void);

/* The path of the first deferred write that failed, "" for none. */
const char* FailedWritePath(void);

/* FILEIO_OK, or FILEIO_FAILED when a write, the flush or a rename failed;
   the files not yet renamed are then removed, the renamed ones are
   complete. */
int CommitWrites(void);

void AbandonWrites(void);

/* A file read as a stream from start to end, in pieces, however large it
   is. */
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
