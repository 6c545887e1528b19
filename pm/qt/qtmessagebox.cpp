// SPDX-License-Identifier: GPL-3.0-or-later
// Message boxes: modal boxes with OK, or Yes and No for a question. A
// question waits for Yes or No: Esc and the window's close button give no
// answer, since taking either for No would drop what the question is about.
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>

#include "pm/qt/qtbackend.h"

namespace {

/* Swallows Esc and close requests of a question box. */
class QtQuestionFilter : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel))
            return true;
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

ULONG QtMessageBox(HWND owner, PCSZ text, PCSZ title, ULONG style)
{
    QWidget* ownerWidget = QtWidgetOf(owner);
    QMessageBox box(ownerWidget ? ownerWidget->window() : nullptr);
    box.setWindowTitle(QString::fromUtf8(title ? title : ""));
    box.setText(QString::fromUtf8(text ? text : ""));
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    QtQuestionFilter questionFilter;
    if (style & MB_YESNO) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.installEventFilter(&questionFilter);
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
