// SPDX-License-Identifier: GPL-3.0-or-later
// The conflict record: entries of a date (year, month, day and a zero
// byte) followed by the slot as a record of a page file.
#include "storage/pages/pageconflicts.h"

#include <cerrno>

#include "storage/pages/files.h"
#include "storage/pages/foldernames.h"
#include "storage/pages/pagemerge.h"

// Keeps a user's conflict record as a flat run of fixed-size entries, oldest first.
// AddPageConflicts and DropPageConflicts both go through ChangeConflicts, which reads the whole
// record under the lock, lets a lambda edit the list and rewrites the file only if the lambda
// reports a change. Reading is all or nothing: one bad entry fails it, and the file is then left
// unwritten. RekeyPageConflicts works on bytes in memory and takes no lock.
#define DATE_SIZE 4
#define ENTRY_SIZE (DATE_SIZE + PAGE_RECORD_SIZE)

std::string PageConflictsPath(const PageStore* store)
{
    return store->id + "/" PAGE_CONFLICTS_NAME;
}

// Only the three date fields that an entry stores are compared; the rest of the struct tm is zero
// after a read but may be set in a caller's date.
static int SameConflict(const PageConflict& a, const PageConflict& b)
{
    return a.date.tm_year == b.date.tm_year && a.date.tm_mon == b.date.tm_mon &&
           a.date.tm_mday == b.date.tm_mday && a.slot == b.slot && SameSlot(&a.other, &b.other);
}

/* One entry read: 0, or -1 when it is none that a write made. */
static int DecodeEntry(const unsigned char* entry, const PageKey& key, PageConflict* conflict)
{
    const int year = entry[0], month = entry[1], day = entry[2];
    const int32_t slot = PageRecordIndex(entry + DATE_SIZE, 0);
    // The day is checked against 31 whatever the month. The slot must be in range because callers
    // use it as an index into a page.
    if (year > 99 || month > 11 || day < 1 || day > 31 || entry[3] != 0 || slot < 0 ||
        slot >= PAGE_SLOTS) {
        return -1;
    }
    *conflict = PageConflict{};
    conflict->date.tm_year = year;
    conflict->date.tm_mon = month;
    conflict->date.tm_mday = day;
    conflict->slot = slot;
    DecodePageRecord(entry + DATE_SIZE, key, &conflict->other);
    // An empty note counts as damage, so none may be added: once written, it would make every
    // later read of the record fail.
    return IsEmptySlot(&conflict->other) ? -1 : 0;
}

static void EncodeEntry(const PageConflict& conflict, const PageKey& key, unsigned char* entry)
{
    // The year has to be 0-99 here: 125 would fit the byte, but DecodeEntry would refuse it.
    entry[0] = static_cast<unsigned char>(conflict.date.tm_year);
    entry[1] = static_cast<unsigned char>(conflict.date.tm_mon);
    entry[2] = static_cast<unsigned char>(conflict.date.tm_mday);
    entry[3] = 0;
    EncodePageRecord(conflict.slot, &conflict.other, key, entry + DATE_SIZE);
}

int ReadPageConflicts(PageStore* store, std::vector<PageConflict>* conflicts)
{
    conflicts->clear();
    // One byte more than the most a record holds tells one that is larger.
    std::vector<unsigned char> data(PAGE_CONFLICTS_MAX * ENTRY_SIZE + 1);
    size_t got = 0;
    const int result = ReadSmallFile(PageConflictsPath(store).c_str(), data.data(), data.size(),
                                     &got, &store->folder);
    if (result == FILEIO_MISSING) {
        return FILEIO_OK;
    }
    if (result != FILEIO_OK) {
        return FILEIO_FAILED;
    }
    // An empty file passes as a record without entries.
    if (got % ENTRY_SIZE != 0 || got > PAGE_CONFLICTS_MAX * ENTRY_SIZE) {
        errno = EINVAL;
        return FILEIO_FAILED;
    }
    for (size_t at = 0; at < got; at += ENTRY_SIZE) {
        PageConflict conflict;
        if (DecodeEntry(data.data() + at, store->key, &conflict) != 0) {
            conflicts->clear();
            errno = EINVAL;
            return FILEIO_FAILED;
        }
        conflicts->push_back(conflict);
    }
    return FILEIO_OK;
}

/* Replaces the record with conflicts, the newest PAGE_CONFLICTS_MAX of
   them; none removes it. */
static int WriteConflicts(PageStore* store, const std::vector<PageConflict>& conflicts)
{
    const std::string path = PageConflictsPath(store);
    if (conflicts.empty()) {
        return RemoveFile(path.c_str(), &store->folder);
    }
    // New entries are appended, so skipping from the front drops the oldest: of 4,100 entries the
    // first 4 go, and entry 4 is written at offset 0.
    const size_t first =
        conflicts.size() > PAGE_CONFLICTS_MAX ? conflicts.size() - PAGE_CONFLICTS_MAX : 0;
    std::vector<unsigned char> data((conflicts.size() - first) * ENTRY_SIZE);
    for (size_t k = first; k < conflicts.size(); k++) {
        EncodeEntry(conflicts[k], store->key, data.data() + (k - first) * ENTRY_SIZE);
    }
    return WriteFileAtomic(path.c_str(), data.data(), data.size(), &store->folder);
}

/* Reads the record under the lock of the user folder, lets change change
   it and writes it when change says so. */
template <typename Change>
static int ChangeConflicts(PageStore* store, Change change)
{
    // The lock spans both the read and the write, or an entry written in between would be lost.
    // WritePageEdit already holds it when it adds conflicts, so it has to nest.
    if (!LockPages(store)) {
        return FILEIO_FAILED;
    }
    std::vector<PageConflict> conflicts;
    int result = ReadPageConflicts(store, &conflicts);
    if (result == FILEIO_OK && change(&conflicts)) {
        result = WriteConflicts(store, conflicts);
    }
    // Unlocking may change errno, which the caller needs to tell why the change failed.
    const int why = errno;
    UnlockPages(store);
    errno = why;
    return result;
}

int AddPageConflicts(PageStore* store, const std::vector<PageConflict>& added)
{
    return ChangeConflicts(store, [&](std::vector<PageConflict>* conflicts) {
        const size_t before = conflicts->size();
        // The inner loop also sees what was just appended, so a duplicate within added is kept
        // once.
        for (const PageConflict& conflict : added) {
            int held = 0;
            for (const PageConflict& there : *conflicts) {
                held = held || SameConflict(there, conflict);
            }
            if (!held) {
                conflicts->push_back(conflict);
            }
        }
        return conflicts->size() != before;
    });
}

int DropPageConflicts(PageStore* store, const std::vector<PageConflict>& settled)
{
    return ChangeConflicts(store, [&](std::vector<PageConflict>* conflicts) {
        const size_t before = conflicts->size();
        // Entries are matched by content, not position, so those added since the caller's read
        // stay, and one already gone is passed over.
        for (const PageConflict& conflict : settled) {
            for (auto at = conflicts->begin(); at != conflicts->end(); ++at) {
                if (SameConflict(*at, conflict)) {
                    conflicts->erase(at);
                    break;
                }
            }
        }
        return conflicts->size() != before;
    });
}

void RekeyPageConflicts(const PageKey& from, const PageKey& to, unsigned char* data, size_t size)
{
    // The date is not scrambled and is stepped over. Bytes behind the last whole entry are left as
    // they are.
    for (size_t at = 0; at + ENTRY_SIZE <= size; at += ENTRY_SIZE) {
        from.Rekey(to, data + at + DATE_SIZE, PAGE_RECORD_SIZE);
    }
}
