// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt backend's program-wide variables (described in qtbackend.h).
#include "pm/qt/qtbackend.h"

// Both maps hold QPointers, which turn null when Qt destroys the widget, so an entry can outlast
// its widget and a lookup must test the pointer as well as the key.
std::map<HWND, QPointer<QWidget>> qtWidgets;
std::map<HWND, QPointer<QWidget>> qtHelpWindows;
QMargins qtMeasuredMargins;
bool qtMarginsMeasured = false;
std::function<bool()> qtIdleHook;
std::function<void(QMessageBox*, ULONG style)> qtMessageBoxHook;

QWidget* QtWidgetOf(HWND hwnd)
{
    auto it = qtWidgets.find(hwnd);
    return it == qtWidgets.end() ? nullptr : it->second.data();
}

QWidget* QtMainWindow(void)
{
    // With several frames, the first in the map's handle order is returned.
    for (const auto& entry : qtWidgets) {
        const PmWindow* rec = PmQueryWindow(entry.first);
        if (entry.second && rec && rec->kind == PMWK_FRAME)
            return entry.second.data();
    }
    return nullptr;
}
