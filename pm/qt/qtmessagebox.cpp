// SPDX-License-Identifier: GPL-3.0-or-later
// Message boxes: modal boxes with OK, or Yes and No for a question. Esc on
// a question answers No. A box without a title carries the application's:
// the title and icon of the window it belongs to, or of the first main
// window when it belongs to none. A screen reader reads its text.
#include <QApplication>
#include <QMessageBox>

#include <QIcon>

#include "pm/qt/qtbackend.h"

/* The application's icon in a box, as large as a dialog's icon. */
static const QSize MessageBoxIconSize(32, 32);

ULONG QtMessageBox(HWND owner, PCSZ text, PCSZ title, ULONG style)
{
    QWidget* ownerWidget = QtWidgetOf(owner);
    QWidget* window = ownerWidget ? ownerWidget->window() : QtMainWindow();
    QMessageBox box(ownerWidget ? ownerWidget->window() : nullptr);
    QString shownTitle = QString::fromUtf8(title ? title : "");
    if (shownTitle.isEmpty() && window)
        shownTitle = window->windowTitle();
    box.setWindowTitle(shownTitle);
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowCloseButtonHint);
    const QIcon icon = window ? window->windowIcon() : QApplication::windowIcon();
    box.setWindowIcon(icon);
    if (!icon.isNull())
        box.setIconPixmap(icon.pixmap(MessageBoxIconSize));
    box.setText(QString::fromUtf8(text ? text : ""));
    box.setTextFormat(Qt::PlainText);
    box.setAccessibleName(shownTitle);
    box.setAccessibleDescription(box.text());
    box.setWindowModality(Qt::ApplicationModal);
    if (style & MB_YESNO) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
    }
    if (qtMessageBoxHook)
        qtMessageBoxHook(&box, style);

    switch (box.exec()) {
    case QMessageBox::Yes:
        return MBID_YES;
    case QMessageBox::No:
        return MBID_NO;
    case QMessageBox::Ok:
        return MBID_OK;
    default:
        return (style & MB_YESNO) ? MBID_NO : MBID_OK;
    }
}
