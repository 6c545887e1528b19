// SPDX-License-Identifier: GPL-3.0-or-later
// The core's own state and the helpers its files share. Nothing outside
// pm/core/ includes this header: backends read windows through driver.h.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pm/core/driver.h"
#include "pm/core/helplib.h"

/* ---- records ------------------------------------------------------------ */

/* A window record as the core keeps it: the part backends read, and what
   only the core needs. */
struct PmWindowRec {
    PmWindow pub;
    bool invalid = false;           /* clients: a WM_PAINT is due */
    bool drawn = false;             /* the display list changed since the backend was told */
    USHORT menuHighlight = 0;       /* frames: the highlighted menu item, 0 for none */
    HWND helpInstance = NULLHANDLE; /* frames and dialogs: the associated help instance */
};

struct PmWindowClass {
    PFNWP proc = nullptr;
    ULONG style = 0;
};

/* A presentation space: the window it records into (none when it is not
   associated or its window is gone) and its drawing attributes. */
struct PmPresSpace {
    HWND hwnd = NULLHANDLE;
    bool temporary = false; /* made by WinBeginPaint, ends with WinEndPaint */
    LONG color = CLR_NEUTRAL;
    POINTL position = {0, 0};
    SIZEF charBox = {0, 0};
};

/* A help instance: its initialization values and the library it read. */
struct PmHelpInstance {
    std::string windowTitle;
    bool showPanelId = false;
    const HELPTABLE* table = nullptr; /* up to an entry whose idAppWindow is 0 */
    HMODULE tableModule = NULLHANDLE;
    bool haveLibrary = false;
    PmHelpLibrary library;
};

/* ---- program-wide state of the core -------------------------------------
   Everything here except pmModules is reset by WinTerminate, so a process
   can run the start-up of a program more than once. */

/* The backend in use; loaded at WinInitialize or at the first call that
   needs it. */
extern const PmDriver* pmDriver;

/* The anchor block (NULLHANDLE before WinInitialize and after
   WinTerminate) and the error that WinGetLastError reports next. */
extern HAB pmHab;
extern ERRORID pmLastError;

/* The one message queue of the one thread. */
extern HMQ pmHmq;
extern std::deque<QMSG> pmQueue;

/* Every live window, by handle. */
extern std::map<HWND, std::unique_ptr<PmWindowRec>> pmWindows;

/* Registered window classes, by name. */
extern std::map<std::string, PmWindowClass> pmClasses;

/* Device contexts (each opened on one window) and presentation spaces. */
extern std::map<HDC, HWND> pmDeviceContexts;
extern std::map<HPS, PmPresSpace> pmPresSpaces;

/* Help instances, by the handle of their object window. */
extern std::map<HWND, PmHelpInstance> pmHelpInstances;

/* How many message boxes are open (nested): while one is, no window takes
   input. */
extern int pmMessageBoxDepth;

/* The client window that took the last key or click: the one whose focus
   row is the cursor. */
extern HWND pmCursorClient;

/* The session has ended (WM_SAVEAPPLICATION was sent): nobody can answer a
   message box any more. */
extern bool pmSessionEnded;

/* The last handle given out; handles are never reused within a process, so
   a stale handle can never reach a newer window. */
extern LHANDLE pmLastHandle;

/* Resource tables bound with WinSetModuleResources. They describe the
   program's compiled-in data and stay bound across WinTerminate. */
struct PmModule {
    const RESOURCE* table = nullptr;
    ULONG count = 0;
};
extern std::map<HMODULE, PmModule> pmModules;

/* ---- helpers shared by the core's files ---------------------------------- */

/* Forgets every window, queue, class, presentation space and help
   instance. */
void PmResetCore(void);

/* The backend, loaded on first use, with its gaps filled. */
const PmDriver* PmDriverGet(void);

/* Sets every null entry of a backend table to the null driver's. */
void PmFillDriver(PmDriver* driver);

/* The folder of the running program, or "" when it cannot be told: the
   installed tree finds its help and its modules from there, under any
   prefix and wherever it has moved. */
std::string PmProgramFolder(void);

LHANDLE PmNewHandle(void);

/* Records the error for WinGetLastError and returns the given value, so a
   failing call can end with "return PmFail(PMERR_..., FALSE)". */
template <typename T>
T PmFail(ERRORID error, T result)
{
    pmLastError = error;
    return result;
}

PmWindowRec* PmFindWindow(HWND hwnd);

/* A new record with a fresh handle, linked to its parent's children. */
PmWindowRec* PmAddWindow(PmWindowKind kind, HWND parent);

/* Removes the records of a window and its children, children first, and
   tells the backend; no message is sent. */
void PmRemoveWindow(HWND hwnd);

/* Tells the backend about a new window (object windows excepted); false
   when the backend could not make it. */
bool PmShowNewWindow(PmWindowRec* rec);

/* The frame or dialog that a window belongs to (itself for one). */
PmWindowRec* PmTopWindow(HWND hwnd);

/* The resource of that type and identifier, or null. */
const void* PmFindResource(HMODULE hmod, USHORT type, USHORT id);

/* Overwrites the bytes of text before emptying it, so that a secret does
   not stay behind in memory. */
void PmWipeText(std::string* text);

/* Copies text into a buffer of size bytes with its terminating zero, never
   splitting a character; returns the bytes copied. */
LONG PmCopyText(const std::string& text, LONG size, char* buffer);

/* Calls a window's procedure at once; 0 for a window without one. */
MRESULT PmCallWindow(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

/* Tells the backend about every window whose display list changed. */
void PmFlushDrawing(void);

/* Marks a client window for a WM_PAINT from the message loop. */
void PmInvalidate(HWND hwnd);

/* The message loop's wait: the next message, waiting for input when none
   is due. Returns false when the backend can give no more input; a
   WM_QUIT taken from the queue is returned (and true). */
bool PmNextMessage(QMSG* qmsg);

/* Menus and accelerators of a frame. */
const MENUITEMTEMPLATE* PmFindMenuItem(const MENUTEMPLATE* menu, USHORT id);

/* The F1 help request from a window: shows the panel of its frame's
   highlighted menu item or its extended help panel. Returns true when a
   help instance took it. */
bool PmHelpRequest(HWND hwnd);

/* Drops help associations of a window that goes away. */
void PmForgetHelpWindow(HWND hwnd);

/* Keeps a frame's client on the frame's client area. */
void PmPlaceClient(PmWindowRec* frame);

/* A presentation space that draws on a window (none for NULLHANDLE), with
   the default attributes. */
HPS PmNewPresSpace(HWND hwnd, bool temporary);

/* The procedure of dialog controls. */
MRESULT EXPENTRY PmControlProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

/* Whether input for this window reaches it now. */
bool PmTakesInput(HWND hwnd);

/* Hands SIGTERM, SIGHUP and SIGINT to the wake-up pipe (on), or gives them
   their default action again (off). */
void PmWatchSignals(bool on);

/* Adds fd to what the wake-up descriptor wakes for. */
bool PmAddWakeFd(int fd);

/* Posts the messages of the folder watches whose folders changed; true
   when it posted any. */
bool PmPostWatchMessages(void);

/* Sends WM_SAVEAPPLICATION to every client window, once per session. */
void PmEndSession(void);
