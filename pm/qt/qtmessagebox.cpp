// SPDX-License-Identifier: GPL-3.0-or-later
// Message boxes: modal boxes with OK, or Yes and No for a question. Esc on
// a question answers No.
#include <QMessageBox>

#include "pm/qt/qtbackend.h"

ULONG QtMessageBox(HWND owner, PCSZ text, PCSZ title, ULONG style)
{
    QWidget* ownerWidget = QtWidgetOf(owner);
    QMessageBox box(ownerWidget ? ownerWidget->window() : nullptr);
    box.setWindowTitle(QString::fromUtf8(title ? title : ""));
    box.setText(QString::fromUtf8(text ? text : ""));
    box.setTextFormat(Qt::PlainText);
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
