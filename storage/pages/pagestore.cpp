// SPDX-License-Identifier: GPL-3.0-or-later
// The pages of one user read and written.
#include "storage/pages/pagestore.h"

#include <sys/stat.h>

#include <cerrno>

#include "storage/pages/pagewriter.h"

int MakeUserFolder(const char* id)
{
    // A new folder belongs to its owner alone, whatever the umask; chmod
    // puts back what a strict umask took from the owner.
    if (mkdir(id, 0700) == 0) {
        chmod(id, 0700);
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

int ReadPageAt(PageStore* store, const char* path, Page* page)
{
    unsigned char data[PAGE_FILE_SIZE];
    size_t got = 0;
    int result = FILEIO_OK;
    if (store->writer == nullptr ||
        !store->writer->ReadBack(path, data, sizeof data, &got, &store->folder)) {
        result = ReadSmallFile(path, data, sizeof data, &got, &store->folder);
    }
    // The decoding empties the page first.
    if (result == FILEIO_OK) {
        DecodePage(data, got, store->key, page);
    } else {
        EmptyPage(page);
    }
    return result;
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
