// SPDX-License-Identifier: GPL-3.0-or-later
// The planner folder of the admin tests.
#include "admin_fixture.h"

#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "calendar/calendar.h"
#include "daypage/drawing.h"
#include "daypage/slots.h"
#include "state/state.h"
#include "storage/pages/files.h"
#include "storage/userfile.h"
#include "storage/userlist.h"

/* Every kind of text the tools must carry: commas, semicolons and a
   backslash, characters of two, three and four bytes, an empty note, a
   note that fills its field, both ends of the day and of the window. */
const FixtureNote FixtureNotes[] = {
    {"01/05/96", 8, "Früh: Kaffee ☕ mit Ärger 🙂"},
    {"01/05/96", 10, "Dentist, then lunch; bring the card\\s"},
    {"01/05/96", 15, ""},
    {"01/05/96", 20, "Long: éééééééééééééééééééééééééééééééééééééééééééééééééééééééééééé."},
    {"02/29/96", 14, "Leap day"},
    {"01/01/95", 8, "First day of the window"},
    {"12/31/99", 12, "Year end"},
    {"01/01/00", 9, "New century"},
    {"12/31/94", 20, "Last day of the window"},
};
const int FixtureNoteCount = sizeof FixtureNotes / sizeof FixtureNotes[0];

static void LogOn(const char* id, const char* password)
{
    FreeUserField(&UserID);
    FreeUserField(&Password);
    UserID = AllocUserField(id);
    Password = AllocUserField(password);
}

int RegisterUser(const char* id, const char* password)
{
    LoadMainFile();
    LogOn(id, password);
    int admitted = CheckValidUserId();
    if (admitted == LOGON_PASSWORD_AGAIN) { // a new user types the password twice
        admitted = CheckValidUserId();
    }
    SaveMainFile();
    return admitted == 1 ? 0 : -1;
}

int SaveNote(const char* id, const char* password, const char* date, int hour, const char* text,
             void (*beforeSave)(void))
{
    LogOn(id, password);
    static struct tm page;
    ltime = &page;
    char typed[16];
    snprintf(typed, sizeof typed, "%s", date);
    ChangeDate(typed, 0);
    FindDayofWeek();
    ClearData();
    LoadUserFile();
    // A paint lays out the rows, a click on the row just under its upper
    // line and the accepted dialog enter the note.
    SIZEL size = {0, 0};
    HPS hps = GpiCreatePS(NULLHANDLE, NULLHANDLE, &size, 0);
    DrawNoteBook(hps, RECTL{0, 0, 640, 400});
    GpiDestroyPS(hps);
    pos.x = 100;
    pos.y = ptlarray[20 - hour].y - 1;
    FindLocofData(text);
    if (beforeSave != nullptr) {
        beforeSave();
    }
    if (WriteUserFile() != FILEIO_OK) {
        return -1;
    }
    struct utimbuf times = {FIXTURE_MTIME, FIXTURE_MTIME};
    return utime(FileName, &times);
}

int MakePlannerFolder(int withNotes)
{
    unsigned char empty[MAINFILE_SIZE];
    memset(empty, MainFileAddend, sizeof empty);
    if (WriteFileAtomic(MAINFILE_NAME, empty, sizeof empty) != FILEIO_OK ||
        RegisterUser(FIXTURE_ID, FIXTURE_PASSWORD) != 0 ||
        RegisterUser(FIXTURE_OTHER_ID, FIXTURE_OTHER_PASSWORD) != 0) {
        return -1;
    }
    if (withNotes) {
        for (int i = 0; i < FixtureNoteCount; i++) {
            const FixtureNote& note = FixtureNotes[i];
            if (SaveNote(FIXTURE_ID, FIXTURE_PASSWORD, note.date, note.hour, note.text) != 0) {
                return -1;
            }
        }
        if (SaveNote(FIXTURE_OTHER_ID, FIXTURE_OTHER_PASSWORD, "01/05/96", 10, "Bert's note") !=
            0) {
            return -1;
        }
    }
    FreeUserField(&UserID);
    FreeUserField(&Password);
    free(FileName);
    FileName = nullptr;
    ltime = nullptr;
    return 0;
}
