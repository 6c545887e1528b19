// SPDX-License-Identifier: GPL-3.0-or-later
// What the files of the Qt backend share: its program-wide variables and the
// helpers that build and place widgets for the core's window records. Only
// pm/qt/ includes this header; everything outside sees the PmDriver table
// and the C-style test helpers of qttest.h.
#pragma once

#include <functional>
#include <map>

#include <QFont>
#include <QMargins>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "pm/core/driver.h"

class QAccessibleInterface;
class QColor;
class QKeyEvent;
class QMessageBox;
class QPainter;
class QPixmap;

/* ---- program-wide state of the Qt backend --------------------------------
   The widget that shows each window the core told us about, by handle. A
   destroyed widget drops out of the map at once (its deletion is deferred,
   because it may be destroyed from inside one of its own event handlers). */
extern std::map<HWND, QPointer<QWidget>> qtWidgets;

/* The help window of each help instance. */
extern std::map<HWND, QPointer<QWidget>> qtHelpWindows;

/* The decorations the window manager adds around a titled top-level window,
   once one has been shown and measured; until then an estimate is used. */
extern QMargins qtMeasuredMargins;
extern bool qtMarginsMeasured;

/* Test support (qttest.h): called from WaitInput before it waits, and with
   every message box before it runs. Both are empty in the program. */
extern std::function<bool()> qtIdleHook;
extern std::function<void(QMessageBox*, ULONG style)> qtMessageBoxHook;

/* ---- lookup ------------------------------------------------------------- */

/* The widget of a window, or null when the backend shows none. */
QWidget* QtWidgetOf(HWND hwnd);

/* The first main window made, or null: what a message box without an
   owner belongs to. */
QWidget* QtMainWindow(void);

/* ---- geometry (qtgeometry.cpp) ------------------------------------------ */

/* False on the platforms that draw into memory (offscreen, minimal): they
   put no frame around a window and have no stacking or activation. */
bool QtPlatformHasScreen(void);

void QtGetScreenSize(SIZEL* size);
void QtGetFrameBorders(ULONG fcf, RECTL* borders);
void QtGetCharMetrics(LONG* cxAveChar, LONG* cyChar);

/* Moves and sizes a widget to the record's rectangle: a top-level window
   from the bottom-left of the screen, a control from the bottom-left of its
   dialog. A zero-sized rectangle keeps the widget's own size. */
void QtPlaceWidget(QWidget* widget, const PmWindow* rec);

/* Remembers the window manager's decorations of a shown titled window. */
void QtMeasureMargins(QWidget* window);

/* ---- menus, icons and keys ----------------------------------------------- */

/* A template text as Qt shows it: "~x" becomes the mnemonic "&x" and a
   literal "&" is doubled. */
QString QtMnemonicText(const std::string& text);

/* Fills a menu bar (or a menu) with the template's items; their actions
   report to the frame. */
void QtBuildMenu(QWidget* menu, const MENUTEMPLATE* tmpl, HWND frame);

/* F10 opens the first menu of a window's menu bar, and Alt with a letter
   the menu whose mnemonic it is or, when the menu's text has none, whose
   text begins with it. False for any other key. */
bool QtMenuKey(QWidget* window, USHORT fs, USHORT key);

/* The icon's picture, transparent where its mask bit is 1. */
QPixmap QtIconPixmap(const ICONTEMPLATE* icon);

/* A Qt key press as the core's key: AF_* flags and the character or VK_*
   code. False for keys the core has no name for. */
bool QtTranslateKey(const QKeyEvent* event, USHORT* fs, USHORT* key);

/* The reverse, for the test helpers: a key event for AF_* flags and a key. */
bool QtKeyEventFor(USHORT fs, USHORT key, int* qtKey, Qt::KeyboardModifiers* modifiers,
                   QString* text);

/* ---- painting (qtpaint.cpp) --------------------------------------------- */

QColor QtColorOfIndex(LONG index);

/* How a client's page is laid on its widget: the page (the client's
   rectangle, and higher where its texts reach above it) scaled to the
   widget keeping its proportions, standing on the widget's bottom edge,
   and each text with the font it is drawn in and what of it is shown. */
struct QtLaidText {
    const PmDisplayItem* item;
    QFont font;
    qreal xScale;
    QString shown; /* the text, or its start and "…" where it is cut */
};
struct QtPageLayout {
    LONG width;   /* the page's width in pels */
    qreal height; /* the page's height in pels */
    qreal scale;  /* widget pels per page pel */
    qreal right;  /* the widget's right edge in page pels */
    int widgetHeight;
    std::vector<QtLaidText> texts;
};
QtPageLayout QtLayPage(const PmWindow* rec, QSize widget);

/* A point of the page on the widget (y down from its top), and back. */
QPointF QtPageToWidget(const QtPageLayout& lay, qreal x, qreal y);
QPointF QtWidgetToPage(const QtPageLayout& lay, QPointF at);

/* A row's band on the widget, between its ruled lines, as wide as the
   widget. */
QRect QtPageRowRect(const QtPageLayout& lay, const PmPageRow& row, int width);

/* Paints a client's display list on a widget of the given size. */
void QtPaintPage(QPainter& painter, const PmWindow* rec, QSize widget);

/* ---- windows (qtframe.cpp, qtdialog.cpp) -------------------------------- */

QWidget* QtCreateFrame(const PmWindow* rec);
QWidget* QtCreateClient(const PmWindow* rec);
QWidget* QtCreateDialog(const PmWindow* rec);
QWidget* QtCreateControl(const PmWindow* rec);

/* The handle of a client's page widget, NULLHANDLE for any other object;
   its focus row from the bottom row up, -1 when it has no rows. */
HWND QtPageOf(QObject* object);
int QtPageFocusRow(QWidget* page);

/* Shows a top-level window and gives it the keyboard. */
void QtShowTopLevel(QWidget* window);

/* Sets the text of a control or the title of a window. */
void QtSetWidgetText(QWidget* widget, const PmWindow* rec);

/* ---- screen readers (qtaccess.cpp) -------------------------------------- */

/* Lets screen readers read pages: the heading as the page's name, its rows
   as items. Called once, when the application starts. */
void QtInstallAccessibility(void);
/* A lost display, X11 or Wayland, that Qt ends the program for: the
   program saves what it holds on the way out. */
void QtWatchDisplay(void);

/* ---- passwords and screen readers (qtsecret.cpp) ------------------------ */

/* Gives a field that shows nothing of what is typed (a QLineEdit in
   password mode) the interface that reads each character as a bullet. */
void QtGuardSecretField(QWidget* field);

/* That interface for such a field, null for any other object. */
QAccessibleInterface* QtSecretFieldAccessible(QObject* object);

/* Masks the text of such fields' events on their way to the bridge.
   Called once, when the application starts. */
void QtInstallSecretGuard(void);

/* Tells screen readers that the focus row moved, and what changed on a
   page after its display list was drawn anew. */
void QtAnnounceFocusRow(QWidget* page);
void QtAnnouncePageChanges(QWidget* page);

/* ---- message boxes and help (qtmessagebox.cpp, qthelp.cpp) -------------- */

ULONG QtMessageBox(HWND owner, PCSZ text, PCSZ title, ULONG style);
void QtShowHelp(HWND helpInstance, const PmHelpView* view);
void QtHideHelp(HWND helpInstance);
