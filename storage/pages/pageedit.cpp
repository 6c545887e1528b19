// SPDX-License-Identifier: GPL-3.0-or-later
// A page being changed beside other writers.
#include "storage/pages/pageedit.h"

#include <cerrno>
#include <cstring>

#include "storage/pages/pagemerge.h"
#include "storage/pages/pagewriter.h"

static int SameFile(const struct stat* a, const struct stat* b)
{
    return a->st_dev == b->st_dev && a->st_ino == b->st_ino && a->st_size == b->st_size &&
           a->st_mtim.tv_sec == b->st_mtim.tv_sec && a->st_mtim.tv_nsec == b->st_mtim.tv_nsec &&
           a->st_ctim.tv_sec == b->st_ctim.tv_sec && a->st_ctim.tv_nsec == b->st_ctim.tv_nsec;
}

/* 1 when the page's file is the file this edit wrote last. */
static int StillWrittenFile(PageStore* store, const PageEdit* edit)
{
    struct stat now;
    return edit->writtenKnown && FileStatus(edit->path, &now, &store->folder) == FILEIO_OK &&
           SameFile(&now, &edit->written);
}

int LoadPageEdit(PageStore* store, const struct tm* date, int inWindow, PageEdit* edit)
{
    edit->writtenKnown = 0;
    edit->conflicts = 0;
    edit->damage.clear();
    edit->state = PAGE_MISSING;
    edit->base = edit->page;
    if (FormatPagePath(store->id.c_str(), date, edit->path, sizeof edit->path) != 0) {
        edit->path[0] = '\0';
        return edit->state;
    }
    if (!inWindow) {
        edit->state = PAGE_OUTSIDE;
        return edit->state;
    }
    int result = ReadPageAt(store, edit->path, &edit->other, &edit->damage);
    if (result == FILEIO_MISSING) {
        return edit->state;
    }
    if (result != FILEIO_OK) {
        edit->state = PAGE_UNREADABLE;
        return edit->state;
    }
    edit->state = PAGE_READ;
    edit->page = edit->other;
    edit->base = edit->page;
    return edit->state;
}

int RefreshPageEdit(PageStore* store, PageEdit* edit, int changed)
{
    edit->conflicts = 0;
    if (edit->path[0] == '\0' || edit->state == PAGE_UNREADABLE || edit->state == PAGE_OUTSIDE ||
        StillWrittenFile(store, edit)) {
        return 0;
    }
    int result = ReadPageAt(store, edit->path, &edit->other);
    if (result == FILEIO_FAILED) {
        return 0;
    }
    int same = 1;
    for (int k = 0; k < PAGE_SLOTS && same; k++) {
        same = SameSlot(&edit->other.slot[k], &edit->base.slot[k]);
    }
    if (same) {
        return 0;
    }
    if (result == FILEIO_OK) {
        edit->state = PAGE_READ;
    }
    if (changed == 0) {
        edit->page = edit->other;
    } else {
        edit->conflicts = MergePage(&edit->base, &edit->page, &edit->other, edit->conflict);
    }
    // What the file holds is what the next write merges against.
    edit->base = edit->other;
    return 1;
}

int WritePageEdit(PageStore* store, PageEdit* edit)
{
    edit->conflicts = 0;
    if (edit->path[0] == '\0') {
        errno = EINVAL;
        return FILEIO_FAILED;
    }
    if (edit->state == PAGE_UNREADABLE || edit->state == PAGE_OUTSIDE) {
        errno = EPERM;
        return FILEIO_FAILED;
    }
    edit->damage.clear();
    if (!LockPages(store)) {
        return FILEIO_FAILED;
    }
    // Another writer may have changed the file since this page was
    // loaded: what it changed is taken, not written over.
    if (!StillWrittenFile(store, edit)) {
        int result = ReadPageAt(store, edit->path, &edit->other, &edit->damage);
        if (result == FILEIO_FAILED) {
            int why = errno;
            UnlockPages(store);
            errno = why;
            return FILEIO_FAILED;
        }
        edit->conflicts = MergePage(&edit->base, &edit->page, &edit->other, edit->conflict);
    }
    int result = WritePageAt(store, edit->path, &edit->page);
    int why = errno;
    edit->writtenKnown = 0;
    if (result == FILEIO_OK) {
        edit->base = edit->page;
        edit->state = PAGE_READ;
        // A deferred write is not in place before its commit.
        edit->writtenKnown = (store->writer == nullptr || !store->writer->Wrote(edit->path)) &&
                             FileStatus(edit->path, &edit->written, &store->folder) == FILEIO_OK;
    }
    UnlockPages(store);
    errno = why;
    return result;
}

std::string PageConflictText(const PageEdit* edit, const char* between)
{
    std::string text;
    for (int k = PAGE_SLOTS - 1; k >= 0; k--) {
        if (edit->conflicts == 0 || !edit->conflict[k]) {
            continue;
        }
        const PageSlot* other = &edit->other.slot[k];
        if (!text.empty()) {
            text += between;
        }
        std::string label = PageHourLabel(k);
        text += label.substr(label.find_first_not_of(' ')) + " ";
        text += IsEmptySlot(other)
                    ? std::string("(no note)")
                    : "\"" + std::string(other->text, strnlen(other->text, PAGE_NOTE_SIZE)) + "\"";
    }
    return text;
}
