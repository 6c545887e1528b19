// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt 6 Widgets backend: the driver table through which the core shows
// its windows, and PmLoadDriver, which starts the Qt application once. Each
// entry finds the widget of the window and forwards to the file that knows
// that kind of widget.
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QLineEdit>
#include <QSocketNotifier>

#include "pm/qt/qt.h"
#include "pm/qt/qtbackend.h"

namespace {

bool IsTopLevelKind(PmWindowKind kind)
{
    return kind == PMWK_FRAME || kind == PMWK_DIALOG;
}

BOOL QtCreateWindow(HWND hwnd)
{
    const PmWindow* rec = PmQueryWindow(hwnd);
    if (!rec)
        return FALSE;
    QWidget* widget = nullptr;
    switch (rec->kind) {
    case PMWK_FRAME:
        widget = QtCreateFrame(rec);
        break;
    case PMWK_CLIENT:
        widget = QtCreateClient(rec);
        break;
    case PMWK_DIALOG:
        widget = QtCreateDialog(rec);
        break;
    case PMWK_CONTROL:
        widget = QtCreateControl(rec);
        break;
    case PMWK_OBJECT:
        return TRUE;
    }
    if (!widget)
        return FALSE;
    qtWidgets[hwnd] = widget;
    if (rec->visible && IsTopLevelKind(rec->kind))
        QtShowTopLevel(widget);
    else if (rec->kind == PMWK_CONTROL)
        widget->setVisible(rec->visible);
    return TRUE;
}

/* The widget goes out of the map and out of sight at once; Qt deletes it
   (and its children) when the message loop next waits. */
void QtDestroyWindow(HWND hwnd)
{
    QWidget* widget = QtWidgetOf(hwnd);
    if (!widget)
        return;
    for (auto it = qtWidgets.begin(); it != qtWidgets.end();) {
        QWidget* w = it->second.data();
        if (!w || w == widget || widget->isAncestorOf(w))
            it = qtWidgets.erase(it);
        else
            ++it;
    }
    widget->hide();
    widget->deleteLater();
}

void QtShowWindow(HWND hwnd, BOOL show)
{
    const PmWindow* rec = PmQueryWindow(hwnd);
    QWidget* widget = QtWidgetOf(hwnd);
    if (!rec || !widget)
        return;
    if (!show) {
        widget->hide();
    } else if (IsTopLevelKind(rec->kind)) {
        /* A dialog run by WinDlgBox is modal whatever its frame styles. */
        if (rec->modal && !widget->isVisible())
            widget->setWindowModality(Qt::ApplicationModal);
        QtShowTopLevel(widget);
    } else if (!widget->isWindow()) {
        widget->show();
    }
}

void QtSetWindowPos(HWND hwnd)
{
    const PmWindow* rec = PmQueryWindow(hwnd);
    QWidget* widget = QtWidgetOf(hwnd);
    /* A client follows its frame's layout. */
    if (!rec || !widget || rec->kind == PMWK_CLIENT)
        return;
    QtPlaceWidget(widget, rec);
    /* The dialogs of a frame stay centred over it when it moves. */
    if (rec->kind != PMWK_FRAME)
        return;
    for (const auto& entry : qtWidgets) {
        const PmWindow* dialog = PmQueryWindow(entry.first);
        QWidget* owner = dialog ? QtWidgetOf(dialog->owner) : nullptr;
        if (dialog && dialog->kind == PMWK_DIALOG && entry.second && owner &&
            owner->window() == widget)
            QtPlaceWidget(entry.second.data(), dialog);
    }
}

void QtSetWindowText(HWND hwnd)
{
    const PmWindow* rec = PmQueryWindow(hwnd);
    QWidget* widget = QtWidgetOf(hwnd);
    if (rec && widget)
        QtSetWidgetText(widget, rec);
}

/* The core enforces the limit; the field only has to show what it kept. */
void QtSetTextLimit(HWND hwnd)
{
    QtSetWindowText(hwnd);
}

/* The field selects the characters of the bytes the core selected. */
void QtSetSelection(HWND hwnd)
{
    const PmWindow* rec = PmQueryWindow(hwnd);
    QLineEdit* field = qobject_cast<QLineEdit*>(QtWidgetOf(hwnd));
    if (!rec || !field)
        return;
    const int first = (int)QString::fromUtf8(rec->text.data(), rec->selFirst).size();
    const int last = (int)QString::fromUtf8(rec->text.data(), rec->selLast).size();
    field->setSelection(first, last - first);
}

void QtSetFocus(HWND hwnd)
{
    if (QWidget* widget = QtWidgetOf(hwnd))
        widget->setFocus(Qt::OtherFocusReason);
}

void QtUpdateWindow(HWND hwnd)
{
    if (QWidget* widget = QtWidgetOf(hwnd)) {
        widget->update();
        QtAnnouncePageChanges(widget);
    }
}

bool AnyWindowExists(void)
{
    for (const auto& entry : qtWidgets)
        if (entry.second)
            return true;
    return false;
}

/* Waits for the next Qt event and delivers it, together with the deletions
   of destroyed windows. The test hook, when set, acts first and the wait
   is skipped, since its own actions are the input. */
BOOL QtWaitInput(void)
{
    if (QCoreApplication::closingDown())
        return FALSE;
    if (qtIdleHook) {
        if (!qtIdleHook())
            return FALSE;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    } else {
        if (!AnyWindowExists())
            return FALSE;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return TRUE;
}

const PmDriver QtDriver = {
    .name = "qt",
    .GetScreenSize = QtGetScreenSize,
    .GetFrameBorders = QtGetFrameBorders,
    .GetCharMetrics = QtGetCharMetrics,
    .CreateWindow = QtCreateWindow,
    .DestroyWindow = QtDestroyWindow,
    .ShowWindow = QtShowWindow,
    .SetWindowPos = QtSetWindowPos,
    .SetWindowText = QtSetWindowText,
    .SetTextLimit = QtSetTextLimit,
    .SetSelection = QtSetSelection,
    .SetFocus = QtSetFocus,
    .UpdateWindow = QtUpdateWindow,
    .MessageBox = QtMessageBox,
    .ShowHelp = QtShowHelp,
    .HideHelp = QtHideHelp,
    .WaitInput = QtWaitInput,
};

/* A signal's wake-up reaches the core from every event loop of Qt: the
   program's wait, a message box, a menu. */
void WatchWakeFd(void)
{
    if (PmQueryWakeFd() < 0)
        return;
    auto* notifier = new QSocketNotifier(PmQueryWakeFd(), QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, []() { PmInputWake(); });
}

} // namespace

void QtShowTopLevel(QWidget* window)
{
    window->show();
    if (QtPlatformHasScreen()) {
        window->raise();
        window->activateWindow();
        QtMeasureMargins(window);
    }
}

const PmDriver* PmQtDriver(void)
{
    static int argc = 1;
    static char name[] = "vorlix";
    static char* argv[] = {name, nullptr};
    if (!qApp) {
        if (!QtDisplayAvailable()) {
            std::fprintf(stderr, "vorlix: no graphical display found: run it on a desktop, "
                                 "set DISPLAY, or set QT_QPA_PLATFORM=offscreen\n");
            std::exit(1);
        }
        QApplication* app = new QApplication(argc, argv);
        app->setQuitOnLastWindowClosed(false);
        /* The desktop matches the windows to the desktop entry and its
           icon by its name: the Wayland app_id is the desktop file's name,
           the X11 class the application's. */
        QGuiApplication::setDesktopFileName(QStringLiteral(PM_QT_DESKTOP_NAME));
        QCoreApplication::setApplicationName(QStringLiteral(PM_QT_DESKTOP_NAME));
        QtInstallAccessibility();
        WatchWakeFd();
        QtWatchDisplay();
    }
    return &QtDriver;
}
