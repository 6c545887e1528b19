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

/* A question box waits for a deliberate answer: it swallows Esc and close
   requests, the keys typed before it was drawn (typed for what was on the
   screen before), and letters without Alt, so that No takes its button or
   Alt+N. */
class QtQuestionFilter : public QObject {
public:
    explicit QtQuestionFilter(QWidget* box) : box_(box) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == box_ && event->type() == QEvent::Paint)
            drawn_ = true;
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease ||
            event->type() == QEvent::ShortcutOverride) {
            if (!drawn_)
                return true;
            const QKeyEvent* key = static_cast<QKeyEvent*>(event);
            if (event->type() == QEvent::KeyPress && key->matches(QKeySequence::Cancel))
                return true;
            const bool plainLetter =
                !(key->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier)) &&
                !key->text().isEmpty() && key->text().at(0).isLetter();
            if (plainLetter)
                return true;
        }
        // The box's own close at an answer is no request to be swallowed.
        if (watched == box_ && event->type() == QEvent::Close && event->spontaneous()) {
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* box_;
    bool drawn_ = false;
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
    QtQuestionFilter questionFilter(&box);
    if (style & MB_YESNO) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        qApp->installEventFilter(&questionFilter);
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
