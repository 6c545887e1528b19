// SPDX-License-Identifier: GPL-3.0-or-later
// A lost display: Qt ends the program itself (exit code 1) when its
// connection to the display breaks, from inside its event processing: at
// exit for X11, and at once, without the program's exit handlers, for
// Wayland, after a warning. The program saves what it holds on the way
// out either way; nothing of Qt is used for that.
#include <QApplication>
#include <cstdlib>
#include <mutex>
#include <qguiapplication_platform.h>
#include <xcb/xcb.h>

#include "pm/qt/qtbackend.h"

namespace {

/* How Qt's display plugins report a broken connection just before they
   end the program. */
const char* const LostDisplayReports[] = {
    "The Wayland connection broke",
    "The Wayland connection experienced a fatal error",
    "The X11 connection broke",
};

QtMessageHandler qtMessages = nullptr;

bool X11ConnectionBroken(void)
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 && x11->connection() && xcb_connection_has_error(x11->connection());
}

void SaveWhenX11Lost(void)
{
    if (X11ConnectionBroken())
        PmInputSessionEnd();
}

void SaveOnLostDisplayReport(QtMsgType type, const QMessageLogContext& context,
                             const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        for (const char* report : LostDisplayReports)
            if (message.startsWith(QLatin1String(report))) {
                /* Qt's threads may each find the connection broken and end
                   the program: each waits here until the save is done. */
                static std::mutex saving;
                const std::lock_guard<std::mutex> hold(saving);
                PmInputSessionEnd();
            }
    if (qtMessages)
        qtMessages(type, context, message);
}

} // namespace

void QtWatchDisplay(void)
{
    std::atexit(SaveWhenX11Lost);
    qtMessages = qInstallMessageHandler(SaveOnLostDisplayReport);
}
