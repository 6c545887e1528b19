// SPDX-License-Identifier: GPL-3.0-or-later
// User files: the page on display as one page of the library of pages.
#include "storage/userfile.h"

#include <sodium.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calendar/calendar.h"
#include "daypage/slots.h"
#include "state/state.h"
#include "storage/pages/files.h"
#include "storage/pages/pageedit.h"
#include "storage/pages/pagemerge.h"

static_assert(SLOT_COUNT == PAGE_SLOTS && NOTE_SIZE == PAGE_NOTE_SIZE &&
                  EMPTY_POS == PAGE_EMPTY_POS,
              "the page on display is a page of the library");

int UserFileState = USERFILE_MISSING;

/* The pages of the logged-on user, and the page on display as the library
   keeps it beside DataLine: what it began from and what the file held. */
static PageStore UserStore;
static PageEdit UserEdit;

/* 1 while the session keeps the user folder open (HoldUserFolder). */
static int UserFolderHeld = 0;

PageStore* UserPageStore(void)
{
    const char* id = UserID != nullptr ? UserID : "";
    if (UserStore.id != id) {
        UserStore.folder.Release();
        UserFolderHeld = 0;
        UserStore.marked = 0;
        UserStore.id = id;
    }
    UserStore.key = Password != nullptr ? PageKey::OfPassword(Password) : PageKey();
    return &UserStore;
}

void HoldUserFolder(void)
{
    // The key of the pages stays in memory that is never written to swap,
    // where the system allows it; logged off, it is an empty key.
    sodium_mlock(&UserStore.key, sizeof UserStore.key);
    UserFolderHeld = HoldPages(UserPageStore()) == FILEIO_OK;
}

void ReleaseUserFolder(void)
{
    UserStore.folder.Release();
    UserFolderHeld = 0;
}

/* DataLine into the page being edited, and back. */
static void PutDataLine(void)
{
    for (int k = 0; k < SLOT_COUNT; k++) {
        UserEdit.page.slot[k].x = DataLine[k].ptl.x;
        UserEdit.page.slot[k].y = DataLine[k].ptl.y;
        memcpy(UserEdit.page.slot[k].text, DataLine[k].text, NOTE_SIZE);
    }
}

static void TakeDataLine(void)
{
    for (int k = 0; k < SLOT_COUNT; k++) {
        DataLine[k].ptl.x = UserEdit.page.slot[k].x;
        DataLine[k].ptl.y = UserEdit.page.slot[k].y;
        memcpy(DataLine[k].text, UserEdit.page.slot[k].text, NOTE_SIZE);
    }
}

void ShownPage(Page* page)
{
    PutDataLine();
    *page = UserEdit.page;
}

void KeepOverShownSlot(int slot)
{
    KeepOverPageSlot(&UserEdit, slot);
}

int FormatUserFileName(char* path, size_t size)
{
    return UserID == nullptr || ltime == nullptr ? -1 : FormatPagePath(UserID, ltime, path, size);
}

int IsUserFileName(const char* name)
{
    return UserID != nullptr && IsPageFileName(UserID, name);
}

int LoadUserFile(void)
{
    UserFileState = USERFILE_MISSING;
    if (UserID == nullptr || Password == nullptr || ltime == nullptr) {
        return UserFileState;
    }
    Changed = 0;
    free(FileName);
    FileName = nullptr;
    PutDataLine();
    UserFileState = LoadPageEdit(UserPageStore(), ltime, InDateWindow(), &UserEdit);
    if (UserEdit.path[0] != '\0') {
        FileName = strdup(UserEdit.path);
    }
    if (FileName == nullptr) {
        UserEdit.path[0] = '\0';
        return UserFileState;
    }
    TakeDataLine();
    if (UserFileState == USERFILE_UNREADABLE) {
        ShowNotice(UnreadableNotice(FileName, UserEdit.damage).c_str());
    }
    return UserFileState;
}

int RefreshUserFile(void)
{
    if (FileName == nullptr || Password == nullptr) {
        UserEdit.conflicts = 0;
        return 0;
    }
    PutDataLine();
    const int undo = UndoOnShownPage() ? UndoSlot : -1;
    const PageSlot before = undo >= 0 ? UserEdit.base.slot[undo] : PageSlot{};
    int fresh = RefreshPageEdit(UserPageStore(), &UserEdit, Changed);
    UserFileState = UserEdit.state;
    TakeDataLine();
    // Undo never takes away what another writer put into its slot since:
    // it brings back the other writer's note instead of the one replaced.
    if (undo >= 0 && fresh == 1 && !SameSlot(&before, &UserEdit.other.slot[undo])) {
        const PageSlot& now = UserEdit.other.slot[undo];
        UndoLine.ptl.x = now.x;
        UndoLine.ptl.y = now.y;
        memcpy(UndoLine.text, now.text, NOTE_SIZE);
    }
    return fresh;
}

int WriteUserFile(void)
{
    if (FileName == nullptr || Password == nullptr) {
        UserEdit.conflicts = 0;
        errno = EINVAL;
        return FILEIO_FAILED;
    }
    PutDataLine();
    PageStore* store = UserPageStore();
    // A user folder put in place of the one the session holds (moved
    // away) is the one vorlix-admin and the next start read: the page
    // goes there, never into the folder moved away.
    int result = !UserFolderHeld || FollowPages(store) ? WritePageEdit(store, &UserEdit)
                                                       : FILEIO_FAILED;
    const int why = errno;
    UserFileState = UserEdit.state;
    TakeDataLine();
    errno = why;
    return result;
}

/* The notice of the notes that another writer put into slots this page
   changed too: the page keeps its own, and the other ones are kept for the
   sync. */
void TellConflicts(void)
{
    if (UserEdit.conflicts == 0) {
        return;
    }
    std::string text = "This day was also changed elsewhere. The page keeps its notes; the "
                       "other notes were: " +
                       PageConflictText(&UserEdit, "; ");
    if (PageConflictsKeepNotes(&UserEdit)) {
        text += ". They are kept too, and the next calendar sync puts them on the server as "
                "events of their own.";
    }
    ShowNotice(text.c_str());
}

std::string NoteRowChangedNotice(int slot, const char* accepted)
{
    PageSlot now;
    now.x = DataLine[slot].ptl.x;
    now.y = DataLine[slot].ptl.y;
    memcpy(now.text, DataLine[slot].text, NOTE_SIZE);
    std::string text = "This row was changed elsewhere while its note dialog was open: " +
                       PageSlotText(slot, &now) + ".";
    const int same = accepted != nullptr && !IsEmptySlot(&now) &&
                     strncmp(accepted, now.text, NOTE_SIZE) == 0;
    if (accepted != nullptr && !same) {
        KeepOverPageSlot(&UserEdit, slot);
        text += IsEmptySlot(&now) ? " The row keeps the note you typed."
                                  : " The row keeps the note you typed; the other note is kept "
                                    "too, and the next calendar sync puts it on the server as an "
                                    "event of its own.";
    }
    return text;
}

int SaveUserFile(void)
{
    if (FileName == nullptr || Password == nullptr) {
        return USERFILE_LEFT;
    }
    if (UserFileState == USERFILE_OUTSIDE) {
        ShowNotice("Year Not Available!");
        return USERFILE_LEFT;
    }
    if (UserFileState == USERFILE_UNREADABLE) {
        ShowNotice(UnreadableNotice(FileName, UserEdit.damage).c_str());
        return USERFILE_LEFT;
    }
    if (WriteUserFile() == FILEIO_OK) {
        TellConflicts();
        return USERFILE_SAVED;
    }
    const int why = errno;
    if (why == EBUSY) {
        // Another writer holds the day longer than it should: nothing is
        // lost, the page stays changed and can be saved again.
        ShowNotice("This day is being written by another program: save it again in a moment.");
        return USERFILE_NOT_SAVED;
    }
    ShowNotice(SaveFailureNotice(why, FileName, UserID, UserEdit.damage).c_str());
    return USERFILE_NOT_SAVED;
}
