// SPDX-License-Identifier: GPL-3.0-or-later
// The record of a date's events: "VXEV", the number of events (one byte)
// and each event: its start and end (two bytes each, least significant
// first), its flags, the lengths of its UID and RECURRENCE-ID (a byte
// each) and of its summary (two bytes), then the bytes of these three,
// scrambled with the key. As on a page, only the texts are scrambled: a
// reader without the key (check) tells a whole record all the same.
#include "storage/pages/pageevents.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <tuple>

#include "storage/pages/files.h"
#include "storage/pages/pagenames.h"
#include "storage/pages/pagewriter.h"

#define MAGIC_SIZE 4
static const unsigned char Magic[MAGIC_SIZE] = {'V', 'X', 'E', 'V'};
#define HEAD_SIZE (MAGIC_SIZE + 1)
#define ENTRY_HEAD 9
#define KNOWN_FLAGS (PAGE_EVENT_ALL_DAY | PAGE_EVENT_SERVER)
#define RECORD_MAX PAGE_EVENTS_FILE_MAX
/* The room a record is read into first. */
#define SMALL_RECORD 4096
static_assert(RECORD_MAX ==
              HEAD_SIZE + PAGE_EVENTS_MAX * (ENTRY_HEAD + PAGE_EVENT_UID_MAX + PAGE_EVENT_RID_MAX +
                                             PAGE_EVENT_SUMMARY_MAX));

static int Get16(const unsigned char* at)
{
    return at[0] | at[1] << 8;
}

static void Put16(std::vector<unsigned char>* data, int value)
{
    data->push_back(static_cast<unsigned char>(value));
    data->push_back(static_cast<unsigned char>(value >> 8));
}

const char* PageEventProblem(const PageEvent& event)
{
    if (event.start < 0 || event.start >= PAGE_DAY_MINUTES || event.end < event.start ||
        event.end > PAGE_DAY_MINUTES) {
        return "its times lie outside the date";
    }
    if ((event.flags & ~KNOWN_FLAGS) != 0 ||
        ((event.flags & PAGE_EVENT_ALL_DAY) != 0 &&
         (event.start != 0 || event.end != PAGE_DAY_MINUTES))) {
        return "its flags are unknown";
    }
    if (event.uid.empty() || event.uid.size() > PAGE_EVENT_UID_MAX ||
        event.recurrenceId.size() > PAGE_EVENT_RID_MAX ||
        event.summary.size() > PAGE_EVENT_SUMMARY_MAX) {
        return "a field is empty or too long";
    }
    return nullptr;
}

/* The event of the entry of data at *at (size bytes in all), moving *at
   behind it: "" or why it is none. */
static std::string DecodeEntry(const unsigned char* data, size_t size, size_t* at,
                               const PageKey& key, PageEvent* event)
{
    if (size - *at < ENTRY_HEAD) {
        return "cut short";
    }
    const unsigned char* head = data + *at;
    event->start = Get16(head);
    event->end = Get16(head + 2);
    event->flags = head[4];
    const size_t uid = head[5], rid = head[6], summary = static_cast<size_t>(Get16(head + 7));
    if (event->start >= PAGE_DAY_MINUTES) {
        return "start " + std::to_string(event->start) + " out of range 0-1439";
    }
    if (event->end < event->start || event->end > PAGE_DAY_MINUTES) {
        return "end " + std::to_string(event->end) + " out of range " +
               std::to_string(event->start) + "-1440";
    }
    if (summary > PAGE_EVENT_SUMMARY_MAX || rid > PAGE_EVENT_RID_MAX) {
        return "a field of more than its bytes";
    }
    if (size - *at - ENTRY_HEAD < uid + rid + summary) {
        return "cut short";
    }
    std::string text(reinterpret_cast<const char*>(head + ENTRY_HEAD), uid + rid + summary);
    key.Unscramble(reinterpret_cast<unsigned char*>(text.data()), text.size());
    event->uid = text.substr(0, uid);
    event->recurrenceId = text.substr(uid, rid);
    event->summary = text.substr(uid + rid);
    *at += ENTRY_HEAD + uid + rid + summary;
    const char* problem = PageEventProblem(*event);
    return problem != nullptr ? problem : "";
}

int DecodePageEvents(const unsigned char* data, size_t size, const PageKey& key,
                     std::vector<PageEvent>* events, std::string* why)
{
    events->clear();
    if (size < HEAD_SIZE || memcmp(data, Magic, MAGIC_SIZE) != 0) {
        *why = std::to_string(size) + " bytes, no record of events";
        return -1;
    }
    if (size > RECORD_MAX) {
        *why = std::to_string(size) + " bytes, more than a record holds";
        return -1;
    }
    const size_t count = data[MAGIC_SIZE];
    if (count > PAGE_EVENTS_MAX) {
        *why = std::to_string(count) + " events, more than " + std::to_string(PAGE_EVENTS_MAX);
        return -1;
    }
    size_t at = HEAD_SIZE;
    for (size_t k = 0; k < count; k++) {
        PageEvent event;
        const std::string problem = DecodeEntry(data, size, &at, key, &event);
        if (!problem.empty()) {
            events->clear();
            *why = "entry " + std::to_string(k) + ": " + problem;
            return -1;
        }
        events->push_back(std::move(event));
    }
    if (at != size) {
        events->clear();
        *why = std::to_string(size - at) + " bytes behind the last entry";
        return -1;
    }
    return 0;
}

std::vector<unsigned char> EncodePageEvents(const std::vector<PageEvent>& events,
                                            const PageKey& key)
{
    std::vector<unsigned char> data(Magic, Magic + MAGIC_SIZE);
    data.push_back(static_cast<unsigned char>(events.size()));
    for (const PageEvent& event : events) {
        Put16(&data, event.start);
        Put16(&data, event.end);
        data.push_back(static_cast<unsigned char>(event.flags));
        data.push_back(static_cast<unsigned char>(event.uid.size()));
        data.push_back(static_cast<unsigned char>(event.recurrenceId.size()));
        Put16(&data, static_cast<int>(event.summary.size()));
        const size_t texts = data.size();
        for (const std::string* text : {&event.uid, &event.recurrenceId, &event.summary}) {
            data.insert(data.end(), text->begin(), text->end());
        }
        key.Scramble(data.data() + texts, data.size() - texts);
    }
    return data;
}

/* Reads at most size bytes of the record at path into data, from the
   store's writer when it holds a write of it. */
static int ReadRecordBytes(PageStore* store, const char* path, unsigned char* data, size_t size,
                           size_t* got)
{
    if (store->writer != nullptr &&
        store->writer->ReadBack(path, data, size, got, &store->folder)) {
        return FILEIO_OK;
    }
    return ReadSmallFile(path, data, size, got, &store->folder);
}

int ReadPageEvents(PageStore* store, const struct tm* date, std::vector<PageEvent>* events,
                   std::string* damage)
{
    events->clear();
    char path[PAGE_PATH_SIZE];
    if (FormatPageEventsPath(store->id.c_str(), date, path, sizeof path) != 0) {
        errno = EINVAL;
        return FILEIO_FAILED;
    }
    // Most records are small: one is read into room on the stack first,
    // and only one that fills it is read again into room for the largest
    // and one byte more, which tells one that is larger.
    unsigned char small[SMALL_RECORD];
    unsigned char* data = small;
    std::unique_ptr<unsigned char[]> large;
    size_t got = 0;
    int result = ReadRecordBytes(store, path, small, sizeof small, &got);
    if (result == FILEIO_OK && got == sizeof small) {
        large = std::make_unique_for_overwrite<unsigned char[]>(RECORD_MAX + 1);
        data = large.get();
        result = ReadRecordBytes(store, path, data, RECORD_MAX + 1, &got);
    }
    if (result == FILEIO_MISSING) {
        return FILEIO_OK;
    }
    if (result != FILEIO_OK) {
        return FILEIO_FAILED;
    }
    std::string why;
    struct stat info;
    if (got > RECORD_MAX && FileStatus(path, &info, &store->folder) == FILEIO_OK) {
        // The size told is the file's, not the bytes read of it.
        why = std::to_string(info.st_size) + " bytes, more than a record holds";
    } else if (DecodePageEvents(data, got, store->key, events, &why) == 0) {
        return FILEIO_OK;
    }
    if (damage != nullptr) {
        *damage = why;
    }
    errno = EBADMSG;
    return FILEIO_FAILED;
}

int WritePageEvents(PageStore* store, const struct tm* date, std::vector<PageEvent> events)
{
    char path[PAGE_PATH_SIZE];
    if (events.size() > PAGE_EVENTS_MAX ||
        FormatPageEventsPath(store->id.c_str(), date, path, sizeof path) != 0) {
        errno = EINVAL;
        return FILEIO_FAILED;
    }
    for (const PageEvent& event : events) {
        if (PageEventProblem(event) != nullptr) {
            errno = EINVAL;
            return FILEIO_FAILED;
        }
    }
    std::sort(events.begin(), events.end(), [](const PageEvent& a, const PageEvent& b) {
        return std::make_tuple(!(a.flags & PAGE_EVENT_ALL_DAY), a.start, a.end, a.uid,
                               a.recurrenceId, a.summary) <
               std::make_tuple(!(b.flags & PAGE_EVENT_ALL_DAY), b.start, b.end, b.uid,
                               b.recurrenceId, b.summary);
    });
    if (!LockPages(store)) {
        return FILEIO_FAILED;
    }
    const std::vector<unsigned char> data = EncodePageEvents(events, store->key);
    int result;
    if (store->writer != nullptr) {
        // A deferred write cannot remove a file: none is an empty record.
        result = store->writer->Write(path, data.data(), data.size(), &store->folder);
    } else if (events.empty()) {
        result = RemoveFile(path, &store->folder);
    } else {
        result = WriteFileAtomic(path, data.data(), data.size(), &store->folder);
    }
    const int why = errno;
    UnlockPages(store);
    errno = why;
    return result;
}

void RekeyPageEvents(const PageKey& from, const PageKey& to, unsigned char* data, size_t size)
{
    // The texts of the entries that are there whole.
    for (size_t at = HEAD_SIZE; at + ENTRY_HEAD <= size;) {
        const unsigned char* head = data + at;
        const size_t texts = head[5] + head[6] + static_cast<size_t>(Get16(head + 7));
        at += ENTRY_HEAD;
        const size_t whole = texts < size - at ? texts : size - at;
        from.Unscramble(data + at, whole);
        to.Scramble(data + at, whole);
        at += whole;
    }
}
