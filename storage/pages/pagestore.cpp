// SPDX-License-Identifier: GPL-3.0-or-later
// The pages of one user read and written.
#include "storage/pages/pagestore.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "storage/pages/fileaccess.h"
#include "storage/pages/pagewriter.h"

int MakeUserFolder(const char* id)
{
    // A new folder belongs to its owner alone, whatever the umask; chmod
    // puts back what a strict umask took from the owner.
    if (mkdir(id, 0700) == 0) {
        chmod(id, 0700);
        // The new folder's name is on the disk before any page in it is:
        // pages made durable in a folder that a power cut takes with it
        // would be lost all the same.
        int planner = FileCalls.openat(AT_FDCWD, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
        if (planner < 0 || CloseKeepingErrno(planner, FileCalls.fsync(planner), nullptr) != 0) {
            return 0;
        }
    } else if (errno != EEXIST) {
        return 0;
    }
    struct stat info;
    if (lstat(id, &info) != 0) {
        return 0;
    }
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        return 0;
    }
    return 1;
}

int HoldPages(PageStore* store)
{
    return store->folder.Hold(store->id.c_str());
}

int FollowPages(PageStore* store)
{
    if (store->folder.StillNamed()) {
        return 1;
    }
    return HoldPages(store) == FILEIO_OK;
}

/* The size of the file at path, for the fault of a file that is too long:
   size when it cannot be told. */
static size_t SizeOf(PageStore* store, const char* path, size_t size)
{
    struct stat info;
    return FileStatus(path, &info, &store->folder) == FILEIO_OK ? static_cast<size_t>(info.st_size)
                                                                : size;
}

int ReadPageAt(PageStore* store, const char* path, Page* page, std::string* damage)
{
    // One byte more than a page tells a file that is too long.
    unsigned char data[PAGE_FILE_SIZE + 1];
    size_t got = 0;
    int result = FILEIO_OK;
    if (store->writer == nullptr ||
        !store->writer->ReadBack(path, data, sizeof data, &got, &store->folder)) {
        result = ReadSmallFile(path, data, sizeof data, &got, &store->folder);
    }
    // The decoding empties the page first, and leaves it empty when the
    // bytes are no whole page.
    if (result != FILEIO_OK) {
        EmptyPage(page);
        return result;
    }
    if (DecodePage(data, got, store->key, page) == 0) {
        return result;
    }
    if (damage != nullptr) {
        const size_t size = got > PAGE_FILE_SIZE ? SizeOf(store, path, got) : got;
        *damage = PageFaults(data, size).front();
    }
    errno = EBADMSG;
    return FILEIO_FAILED;
}

int ReadPage(PageStore* store, const struct tm* date, Page* page, char* path, size_t size)
{
    if (FormatPagePath(store->id.c_str(), date, path, size) != 0) {
        EmptyPage(page);
        return PAGE_MISSING;
    }
    if (date->tm_year < 0 || date->tm_year > 99) {
        EmptyPage(page);
        return PAGE_OUTSIDE;
    }
    switch (ReadPageAt(store, path, page)) {
    case FILEIO_OK:
        return PAGE_READ;
    case FILEIO_MISSING:
        return PAGE_MISSING;
    default:
        return PAGE_UNREADABLE;
    }
}

int WritePageAt(PageStore* store, const char* path, const Page* page)
{
    unsigned char data[PAGE_FILE_SIZE];
    EncodePage(page, store->key, data);
    if (store->writer != nullptr) {
        return store->writer->Write(path, data, sizeof data, &store->folder);
    }
    return WriteFileAtomic(path, data, sizeof data, &store->folder);
}
