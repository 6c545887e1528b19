// SPDX-License-Identifier: GPL-3.0-or-later
// User files: one page of one user for one date, in the user directory.
#include "storage/userfile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calendar/calendar.h"
#include "daypage/drawing.h"
#include "daypage/slots.h"
#include "state/state.h"
#include "state/text.h"
#include "storage/fileio.h"
#include "storage/fatal.h"
#include "storage/pagemerge.h"
#include "storage/userlock.h"
#include "storage/foldernames.h"

int UserFileState = USERFILE_MISSING;
DataLineEntry BaseLine[SLOT_COUNT];
DataLineEntry OtherLine[SLOT_COUNT];
int SlotConflict[SLOT_COUNT];
int ConflictCount = 0;
const char UserFileUnreadable[] = "User file could not be read: this day is not saved!";

/* Offsets inside a record. */
#define RECORD_INDEX 0
#define RECORD_X 4
#define RECORD_Y 8
#define RECORD_TEXT 12

/* The number of bytes of the UTF-8 character that text begins with, so the
   file name never holds half a character. */
static int FirstCharLength(const char* text)
{
    return static_cast<int>(Utf8CharLength(text, strnlen(text, USERFIELD_SIZE)));
}

unsigned char TextKey(void)
{
    return static_cast<unsigned char>(static_cast<unsigned char>(Password[0]) +
                                      static_cast<unsigned char>(Password[1]));
}

static void PutInt32(unsigned char* at, int32_t value)
{
    uint32_t bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; i++) {
        at[i] = static_cast<unsigned char>(bits >> (8 * i));
    }
}

static int32_t GetInt32(const unsigned char* at)
{
    uint32_t bits = 0;
    for (int i = 0; i < 4; i++) {
        bits |= static_cast<uint32_t>(at[i]) << (8 * i);
    }
    return static_cast<int32_t>(bits);
}

/* Code that treats a note as a zero-terminated string must stay inside its
   128 bytes even for a file the planner did not write: a filled slot whose
   text has no zero byte is cut to the whole characters that fit in 127. */
static void TerminateNote(DataLineEntry* slot)
{
    if (slot->ptl.x == EMPTY_POS && slot->ptl.y == EMPTY_POS) {
        return;
    }
    if (memchr(slot->text, '\0', NOTE_SIZE) != nullptr) {
        return;
    }
    size_t keep = Utf8FitBytes(slot->text, NOTE_SIZE, NOTE_SIZE - 1);
    memset(slot->text + keep, 0, NOTE_SIZE - keep);
}

/* Fills the slots of page from the bytes of a user file. Only whole
   records are taken; a record whose index lies outside the page ends the
   reading. */
static void DecodeUserFile(const unsigned char* data, size_t size, unsigned char key,
                           DataLineEntry* page)
{
    for (size_t k = 0; k < SLOT_COUNT && (k + 1) * USERFILE_RECORD_SIZE <= size; k++) {
        const unsigned char* record = data + k * USERFILE_RECORD_SIZE;
        int32_t index = GetInt32(record + RECORD_INDEX);
        if (index < 0 || index >= SLOT_COUNT) {
            return;
        }
        DataLineEntry* slot = &page[index];
        slot->ptl.x = GetInt32(record + RECORD_X);
        slot->ptl.y = GetInt32(record + RECORD_Y);
        for (int i = 0; i < NOTE_SIZE; i++) {
            slot->text[i] = static_cast<char>(record[RECORD_TEXT + i] - key);
        }
        TerminateNote(slot);
    }
}

static void EncodeUserFile(unsigned char* data, unsigned char key)
{
    for (int k = 0; k < SLOT_COUNT; k++) {
        unsigned char* record = data + k * USERFILE_RECORD_SIZE;
        PutInt32(record + RECORD_INDEX, k);
        PutInt32(record + RECORD_X, DataLine[k].ptl.x);
        PutInt32(record + RECORD_Y, DataLine[k].ptl.y);
        for (int i = 0; i < NOTE_SIZE; i++) {
            record[RECORD_TEXT + i] = static_cast<unsigned char>(DataLine[k].text[i] + key);
        }
    }
}

static int FormatUserFileNameOf(const struct tm* date, char* path, size_t size)
{
    if (path == nullptr || UserID == nullptr || date == nullptr) {
        return -1;
    }
    int len = snprintf(path, size, "%s/%.*s%.2d%.2d%.2d" USERFILE_SUFFIX, UserID,
                       FirstCharLength(UserID), UserID, date->tm_mon, date->tm_mday, date->tm_year);
    return len < 0 || static_cast<size_t>(len) >= size ? -1 : 0;
}

int FormatUserFileName(char* path, size_t size)
{
    return FormatUserFileNameOf(ltime, path, size);
}

int32_t UserFileRecordIndex(const unsigned char* data, int k)
{
    return GetInt32(data + k * USERFILE_RECORD_SIZE + RECORD_INDEX);
}

int IsUserFileName(const char* name)
{
    if (UserID == nullptr || name == nullptr) {
        return 0;
    }
    size_t first = static_cast<size_t>(FirstCharLength(UserID));
    if (strncmp(name, UserID, first) != 0) {
        return 0;
    }
    const char* digits = name + first;
    for (int i = 0; i < 6; i++) {
        if (digits[i] < '0' || digits[i] > '9') {
            return 0;
        }
    }
    int month = (digits[0] - '0') * 10 + digits[1] - '0';
    int day = (digits[2] - '0') * 10 + digits[3] - '0';
    return month <= 11 && day >= 1 && day <= 31 && strcmp(digits + 6, USERFILE_SUFFIX) == 0;
}

/* An empty page, as ClearData leaves DataLine. */
static void EmptyPage(DataLineEntry* page)
{
    for (int k = 0; k < SLOT_COUNT; k++) {
        page[k].ptl.x = EMPTY_POS;
        page[k].ptl.y = EMPTY_POS;
        memset(page[k].text, ' ', NOTE_SIZE);
    }
}

/* Reads the user file at path as it is now into page, emptied first:
   FILEIO_OK, FILEIO_MISSING (page empty) or FILEIO_FAILED. */
static int ReadUserFileAt(const char* path, DataLineEntry* page)
{
    EmptyPage(page);
    unsigned char data[USERFILE_SIZE];
    size_t got = 0;
    int result = ReadSmallFile(path, data, sizeof data, &got);
    if (result == FILEIO_OK) {
        DecodeUserFile(data, got, TextKey(), page);
    }
    return result;
}

static int ReadUserFileNow(DataLineEntry* page)
{
    return ReadUserFileAt(FileName, page);
}

int ReadUserFileOf(const struct tm* date, DataLineEntry* page, char* path, size_t size)
{
    EmptyPage(page);
    if (Password == nullptr || FormatUserFileNameOf(date, path, size) != 0) {
        return USERFILE_MISSING;
    }
    if (date->tm_year < 0 || date->tm_year > 99) {
        return USERFILE_OUTSIDE;
    }
    switch (ReadUserFileAt(path, page)) {
    case FILEIO_OK:
        return USERFILE_READ;
    case FILEIO_MISSING:
        return USERFILE_MISSING;
    default:
        return USERFILE_UNREADABLE;
    }
}

/* The file this process last wrote at FileName, as it was right after the
   write: while FileName is still that file, nobody else has written it
   since (every writer renames a new file into place), so there is nothing
   to read and merge. */
static struct stat WrittenFile;
static int WrittenFileKnown = 0;

static int SameFile(const struct stat* a, const struct stat* b)
{
    return a->st_dev == b->st_dev && a->st_ino == b->st_ino && a->st_size == b->st_size &&
           a->st_mtim.tv_sec == b->st_mtim.tv_sec && a->st_mtim.tv_nsec == b->st_mtim.tv_nsec &&
           a->st_ctim.tv_sec == b->st_ctim.tv_sec && a->st_ctim.tv_nsec == b->st_ctim.tv_nsec;
}

/* 1 when FileName is the file this process wrote last. */
static int StillWrittenFile(void)
{
    struct stat now;
    return WrittenFileKnown && FileStatus(FileName, &now) == FILEIO_OK &&
           SameFile(&now, &WrittenFile);
}

int LoadUserFile(void)
{
    WrittenFileKnown = 0;
    UserFileState = USERFILE_MISSING;
    if (UserID == nullptr || Password == nullptr || ltime == nullptr) {
        return UserFileState;
    }
    Changed = 0;
    memcpy(BaseLine, DataLine, sizeof BaseLine);
    free(FileName);
    FileName = static_cast<char*>(malloc(USERFILE_PATH_SIZE));
    if (FileName == nullptr) {
        return UserFileState;
    }
    if (FormatUserFileName(FileName, USERFILE_PATH_SIZE) != 0) {
        free(FileName);
        FileName = nullptr;
        return UserFileState;
    }
    // Two digits of a year outside the window name the file of a year
    // inside it, which belongs to another date.
    if (!InDateWindow()) {
        UserFileState = USERFILE_OUTSIDE;
        return UserFileState;
    }
    int result = ReadUserFileNow(OtherLine);
    if (result == FILEIO_MISSING) {
        return UserFileState;
    }
    if (result != FILEIO_OK) {
        UserFileState = USERFILE_UNREADABLE;
        ShowNotice(UserFileUnreadable);
        return UserFileState;
    }
    UserFileState = USERFILE_READ;
    memcpy(DataLine, OtherLine, sizeof DataLine);
    memcpy(BaseLine, DataLine, sizeof BaseLine);
    return UserFileState;
}

int RefreshUserFile(void)
{
    ConflictCount = 0;
    if (FileName == nullptr || Password == nullptr || UserFileState == USERFILE_UNREADABLE ||
        UserFileState == USERFILE_OUTSIDE || StillWrittenFile()) {
        return 0;
    }
    int result = ReadUserFileNow(OtherLine);
    if (result == FILEIO_FAILED) {
        return 0;
    }
    int same = 1;
    for (int k = 0; k < SLOT_COUNT && same; k++) {
        same = SameSlot(&OtherLine[k], &BaseLine[k]);
    }
    if (same) {
        return 0;
    }
    if (result == FILEIO_OK) {
        UserFileState = USERFILE_READ;
    }
    if (Changed == 0) {
        memcpy(DataLine, OtherLine, sizeof DataLine);
    } else {
        ConflictCount = MergePage(BaseLine, DataLine, OtherLine, SlotConflict);
    }
    // What the file holds is what the next save merges against.
    memcpy(BaseLine, OtherLine, sizeof BaseLine);
    return 1;
}

int WriteUserFile(void)
{
    ConflictCount = 0;
    if (FileName == nullptr || Password == nullptr) {
        errno = EINVAL;
        return FILEIO_FAILED;
    }
    if (UserFileState == USERFILE_UNREADABLE || UserFileState == USERFILE_OUTSIDE) {
        errno = EPERM;
        return FILEIO_FAILED;
    }
    if (!LockUserFolder()) {
        return FILEIO_FAILED;
    }
    // Another writer may have changed the file since this page was
    // loaded: what it changed is taken, not written over.
    if (!StillWrittenFile()) {
        int result = ReadUserFileNow(OtherLine);
        if (result == FILEIO_FAILED) {
            int why = errno;
            UnlockUserFolder();
            errno = why;
            return FILEIO_FAILED;
        }
        ConflictCount = MergePage(BaseLine, DataLine, OtherLine, SlotConflict);
    }
    unsigned char data[USERFILE_SIZE];
    EncodeUserFile(data, TextKey());
    int result = WriteFileAtomic(FileName, data, sizeof data);
    int why = errno;
    WrittenFileKnown = 0;
    if (result == FILEIO_OK) {
        memcpy(BaseLine, DataLine, sizeof BaseLine);
        UserFileState = USERFILE_READ;
        WrittenFileKnown = FileStatus(FileName, &WrittenFile) == FILEIO_OK;
    }
    UnlockUserFolder();
    errno = why;
    return result;
}

std::string ConflictText(const char* between)
{
    std::string text;
    for (int k = SLOT_COUNT - 1; k >= 0; k--) {
        if (ConflictCount == 0 || !SlotConflict[k]) {
            continue;
        }
        const DataLineEntry* other = &OtherLine[k];
        const int empty = other->ptl.x == EMPTY_POS && other->ptl.y == EMPTY_POS;
        if (!text.empty()) {
            text += between;
        }
        std::string label = HourLabelOf(k);
        text += label.substr(label.find_first_not_of(' ')) + " ";
        text += empty ? std::string("(no note)")
                      : "\"" + std::string(other->text, strnlen(other->text, NOTE_SIZE)) + "\"";
    }
    return text;
}

/* The notice of the notes that another writer put into slots this page
   changed too: the page keeps its own, the other ones can be typed again. */
void TellConflicts(void)
{
    if (ConflictCount == 0) {
        return;
    }
    std::string text = "This day was also changed elsewhere. The page keeps its notes; the "
                       "other notes were: " +
                       ConflictText("; ");
    ShowNotice(text.c_str());
}

/* Writes the page unless the last load left its file alone; a failed
   write ends the program when fatal is set, else it is only told. */
static int StoreUserFile(int fatal)
{
    if (FileName == nullptr || Password == nullptr) {
        return 0;
    }
    if (UserFileState == USERFILE_OUTSIDE) {
        ShowNotice("Year Not Available!");
        return 0;
    }
    if (UserFileState == USERFILE_UNREADABLE) {
        ShowNotice(UserFileUnreadable);
        return 0;
    }
    if (WriteUserFile() == FILEIO_OK) {
        TellConflicts();
        return 1;
    }
    if (errno == EBUSY) {
        // Another writer holds the day longer than it should: nothing is
        // lost, the page stays changed and can be saved again.
        ShowNotice("This day is being written by another program: save it again in a moment.");
        return 0;
    }
    if (fatal) {
        StorageFatal("Error in Saving User File");
    }
    ShowNotice("Error in Saving User File");
    return 0;
}

int SaveUserFile(void)
{
    return StoreUserFile(1);
}

int SaveUserFileAtEnd(void)
{
    return StoreUserFile(0);
}
