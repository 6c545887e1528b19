// SPDX-License-Identifier: GPL-3.0-or-later
// Every file of a planner folder is read and written through here: a small
// file is read whole into a buffer, and a file is written by building it
// in a temporary file beside the target and renaming that over the target,
// so a failed save never leaves a half-written file in place of a good one.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

/* The system calls behind every file access, in one table. A file is
   reached through its open folder (openat on the folder's descriptor), so
   that nothing can swap the folder between the calls of one save. The
   programs never change the table; a test may point one entry at a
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
    int (*fdatasync)(int fd);
} FileCallTable;

extern FileCallTable FileCalls;

/* Results of the functions below; errno tells the cause of a failure. */
#define FILEIO_OK 0
#define FILEIO_FAILED (-1)
#define FILEIO_EXISTS (-2)     /* WriteFileNew only: the target is there */
#define FILEIO_MISSING (-3)    /* ReadSmallFile only: there is no such file */
#define FILEIO_NOT_STREAM (-4) /* OpenInputStream only: no regular file or pipe */

/* A folder kept open by one owner, for a while of work on its files: every
   access to a file of it, named by the folder's name as given ("dir/name")
   and handed this folder, goes through the one descriptor instead of
   opening the folder again. Closed with its owner. */
class Folder {
public:
    Folder() = default;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder() { Release(); }

    /* Opens dir, closing what was held. FILEIO_FAILED when dir cannot be
       opened; then nothing is held and every access opens its folder. */
    int Hold(const char* dir);
    void Release();

    /* Reads the names of the folder once, for an owner that holds the
       planner folder's lock, so that no other program adds a file
       meanwhile: until the next Hold, Release or a commit of deferred
       writes, a file of the folder that is not among them, and that was not
       written through this folder, is known to be missing without asking
       the system. */
    int List();

    /* 1 when a folder is held and its name leads to it still (the same
       device and inode), 0 when nothing is held or the name leads to
       another folder or to none: the folder was moved away. */
    int StillNamed() const;

    /* The descriptor of dir when it is this folder's name, else -1. */
    int FdFor(const std::string& dir) const { return fd_ >= 0 && name_ == dir ? fd_ : -1; }
    int Fd() const { return fd_; }
    /* 1 when name is known not to be in the folder of descriptor fd. */
    int KnownAbsent(int fd, const char* name) const;
    /* Notes that name was put into the folder of descriptor fd. */
    void NoteWritten(int fd, const char* name);
    /* Forgets the listing: names came in that it does not tell. */
    void ForgetListing();

private:
    std::string name_;
    int fd_ = -1;
    int listed_ = 0;
    std::unordered_set<std::string> names_;
};

/* Reads at most size bytes of the file at path into data and sets *got to
   the number read; bytes behind size are not read. FILEIO_MISSING when
   neither the file nor its folder exists; FILEIO_FAILED when something
   exists under the name that cannot be read whole: a file without the
   right to read it, a read error, a directory, a named pipe or device, or
   a symbolic link in place of the file or of its folder. Only a missing
   file may be taken for an empty one. The folder of path goes through via
   when via holds it. */
int ReadSmallFile(const char* path, unsigned char* data, size_t size, size_t* got,
                  Folder* via = nullptr);

/* The status of the file at path; a symbolic link is not followed.
   FILEIO_FAILED when it cannot be told. */
int FileStatus(const char* path, struct stat* info, Folder* via = nullptr);

/* Replaces the file at path, or creates it, with exactly size bytes of
   data, flushed to disk. A new file can be read and written by its owner
   only, whatever the umask; a replaced file keeps its mode. A symbolic
   link in place of the file is replaced, never written through, and one in
   place of its folder makes the write fail. On failure the old file is as
   it was and no temporary file is left behind. Once the new file has taken
   the old one's place the write has succeeded, even when the folder
   cannot be flushed to disk afterwards. */
int WriteFileAtomic(const char* path, const void* data, size_t size, Folder* via = nullptr);

/* Flushes the data of each file of names in the open folder dir to disk
   (fdatasync), several at once: the disk takes the flushes of many files
   in one go. A batch of files written without a flush is durable once
   this and the renames that put them in place, flushed with their folder,
   are done. FILEIO_OK, or FILEIO_FAILED with the errno of a flush that
   failed. */
int FlushFiles(int dir, const std::vector<std::string>& names);

/* Like WriteFileAtomic, but never replaces a file: FILEIO_EXISTS when the
   target exists, and then nothing is changed. */
int WriteFileNew(const char* path, const void* data, size_t size);

/* Removes the file at path, never a folder or what a link in place of its
   folder leads to; a file that is not there counts as removed. FILEIO_OK,
   or FILEIO_FAILED. */
int RemoveFile(const char* path, Folder* via = nullptr);

/* A save cut short by the end of its process (a kill, a power cut) leaves
   its temporary file behind, since only that process could have removed
   it. Removes from dir the temporary files "<target>.<pid>.<n>.tmp" of
   processes that no longer run, but only where isOwnTarget(target) says
   the target is a file the programs write there: a name of the same shape
   that belongs to someone else stays. The files are never read. */
void RemoveStaleTempFiles(const char* dir,
                          const std::function<int(const char* target)>& isOwnTarget);
