// SPDX-License-Identifier: GPL-3.0-or-later
// Deferred writes, for a command that writes many files at once: the bytes
// of each file are handed to a writer thread, which fills the target's
// temporary file without flushing it; the commit flushes every temporary
// file itself (FlushFiles, many at once), then renames each over its
// target and flushes each folder once. Only then are they durable, on
// every file system that keeps what a file's own flush wrote.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "storage/pages/files.h"

class PageWriter {
public:
    PageWriter();
    PageWriter(const PageWriter&) = delete;
    PageWriter& operator=(const PageWriter&) = delete;
    /* What was not committed is abandoned. */
    ~PageWriter();

    /* Hands the bytes of the file at path to the writer, replacing an
       earlier write of it. A write handed on that fails stops the writer:
       nothing is written after it, and the next Write, Finish and Commit
       fail with its errno; FailedPath tells the path it was given. The
       folder of path goes through via when via holds it. */
    int Write(const char* path, const void* data, size_t size, Folder* via);

    /* 1 when path was handed to the writer: it is not in place before the
       commit. */
    int Wrote(const char* path) const;

    /* When path was handed to the writer, reads what was handed on (at
       most size bytes) into data and returns 1; else 0. */
    int ReadBack(const char* path, unsigned char* data, size_t size, size_t* got, Folder* via);

    /* Waits until every write handed on is in its temporary file:
       FILEIO_OK, or FILEIO_FAILED with the errno of the first that failed. */
    int Finish();

    /* The path of the first write that failed, "" for none. */
    const char* FailedPath() const { return failedPath_.c_str(); }

    /* FILEIO_OK, or FILEIO_FAILED when a write, the flush or a rename
       failed; the files not yet renamed are then removed, the renamed ones
       are complete. */
    int Commit();

    /* Removes what was handed on, leaving every target as it was. */
    void Abandon();

private:
    struct Slot {
        std::string path; /* as given to Write */
        std::string temp; /* the temporary file's name in its folder */
        std::string data;
        int folder; /* the writer's descriptor of the file's folder */
        mode_t mode;
    };
    void Loop();
    int WriteSlotFile(const Slot& slot) const;
    const Slot* Pending(const char* path) const;
    int Failed();
    int TempName(const char* target, char* temp, size_t size) const;
    int TargetOf(const char* name, char* target, size_t size) const;
    int ListTemps(const std::string& folder, std::vector<std::string>* temps) const;
    int PutInPlace(int fd, const std::vector<std::string>& temps) const;

    mode_t umask_;
    long process_;                       /* getpid() when made */
    std::vector<std::string> folders_;   /* written to, by name */
    std::vector<Folder*> listed_;        /* held folders whose listing a commit outdates */
    std::vector<unsigned char> written_; /* a bit for each hash of a target handed on */
    std::unordered_map<std::string, int> writerFolders_; /* the writer's descriptors */
    int active_ = 1;

    std::mutex lock_;
    std::condition_variable work_, room_;
    std::vector<Slot> slots_;
    size_t first_ = 0, used_ = 0; /* the oldest slot not yet written, the slots in use */
    int idle_ = 0, stop_ = 0;
    int errno_ = 0;          /* of the first failed write, 0 for none */
    std::string failedPath_; /* its path */
    std::thread thread_;
};
