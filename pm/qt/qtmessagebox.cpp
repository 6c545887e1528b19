// SPDX-License-Identifier: GPL-3.0-or-later
// Message boxes: modal boxes with OK, or Yes and No for a question. A
// question waits for Yes or No: Esc and the window's close button give no
// answer, since taking either for No would drop what the question is about.
// A box without a title carries the application's: the title and icon of
// the window it belongs to, or of the first main window when it belongs to
// none. A screen reader reads its text.
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>

#include <QIcon>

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
