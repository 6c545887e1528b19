// SPDX-License-Identifier: GPL-3.0-or-later
// A page being changed beside other writers.
#include "storage/pages/pageedit.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "storage/pages/pageconflicts.h"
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
    memset(edit->kept, 0, sizeof edit->kept);
    edit->date = *date;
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
        for (int k = 0; k < PAGE_SLOTS; k++) {
            edit->kept[k] |= edit->conflict[k];
        }
    }
    // What the file holds is what the next write merges against.
    edit->base = edit->other;
    return 1;
}

void KeepOverPageSlot(PageEdit* edit, int slot)
{
    if (slot >= 0 && slot < PAGE_SLOTS) {
        edit->kept[slot] = 1;
    }
}

/* Puts into the conflict record the notes of the file, as it is now, that
   the page keeps its own over. */
static int KeepOthers(PageStore* store, const PageEdit* edit, const Page* file)
{
    std::vector<PageConflict> others;
    for (int k = 0; k < PAGE_SLOTS; k++) {
        const int over = edit->kept[k] || (edit->conflicts > 0 && edit->conflict[k]);
        const PageSlot* there = &file->slot[k];
        if (over && !IsEmptySlot(there) && !SameSlot(there, &edit->page.slot[k])) {
            others.push_back(PageConflict{edit->date, k, *there});
        }
    }
    return others.empty() ? FILEIO_OK : AddPageConflicts(store, others);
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
    // loaded: what it changed is taken, not written over. A file that is
    // still this edit's own holds what the page began from.
    const Page* file = &edit->base;
    if (!StillWrittenFile(store, edit)) {
        int result = ReadPageAt(store, edit->path, &edit->other, &edit->damage);
        if (result == FILEIO_FAILED) {
            int why = errno;
            UnlockPages(store);
            errno = why;
            return FILEIO_FAILED;
        }
        edit->conflicts = MergePage(&edit->base, &edit->page, &edit->other, edit->conflict);
        file = &edit->other;
    }
    // The other notes are kept before the page replaces them; should the
    // page not be written after all, the record holds notes that the page
    // holds too, which the sync passes over.
    if (KeepOthers(store, edit, file) != FILEIO_OK) {
        int why = errno;
        UnlockPages(store);
        errno = why;
        return FILEIO_FAILED;
    }
    int result = WritePageAt(store, edit->path, &edit->page);
    int why = errno;
    edit->writtenKnown = 0;
    if (result == FILEIO_OK) {
        memset(edit->kept, 0, sizeof edit->kept);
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

std::string PageSlotText(int slot, const PageSlot* note)
{
    const std::string label = PageHourLabel(slot);
    return label.substr(label.find_first_not_of(' ')) + " " +
           (IsEmptySlot(note)
                ? std::string("(no note)")
                : "\"" + std::string(note->text, strnlen(note->text, PAGE_NOTE_SIZE)) + "\"");
}

std::string PageConflictText(const PageEdit* edit, const char* between)
{
    std::string text;
    for (int k = PAGE_SLOTS - 1; k >= 0; k--) {
        if (edit->conflicts == 0 || !edit->conflict[k]) {
            continue;
        }
        if (!text.empty()) {
            text += between;
        }
        text += PageSlotText(k, &edit->other.slot[k]);
    }
    return text;
}

int PageConflictsKeepNotes(const PageEdit* edit)
{
    int notes = 0;
    for (int k = 0; k < PAGE_SLOTS && edit->conflicts > 0; k++) {
        notes = notes || (edit->conflict[k] && !IsEmptySlot(&edit->other.slot[k]));
    }
    return notes;
}
