// SPDX-License-Identifier: GPL-3.0-or-later
// Dialogs and their controls. The core runs every dialog's loop, so a
// dialog is a plain top-level widget, never a QDialog with a loop of its
// own. Esc, Enter and F1 anywhere in a dialog go to the core (which picks
// the button they stand for); the other keys stay with the controls. An
// entry field hands each edit to the core, which keeps at most the field's
// limit in UTF-8 bytes, and shows what the core kept.
#include <algorithm>
#include <cstring>

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include "pm/qt/qtbackend.h"

namespace {

/* QLineEdit counts UTF-16 units, never more of them than UTF-8 bytes, so
   the core's byte limit is the only one that ever bites. */
const int LineEditMaxLength = 32767;

class DialogWidget : public QWidget {
public:
    DialogWidget(HWND hwnd, bool painted, QWidget* owner)
        : QWidget(owner), hwnd_(hwnd), paintedBorder_(painted)
    {
        installEventFilter(this);
    }

    /* Controls report their keys here before they handle them. */
    void WatchKeys(QWidget* control) { control->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int k = static_cast<QKeyEvent*>(event)->key();
            if (k == Qt::Key_Escape || k == Qt::Key_Return || k == Qt::Key_Enter ||
                k == Qt::Key_F1) {
                USHORT fs, key;
                if (QtTranslateKey(static_cast<QKeyEvent*>(event), &fs, &key))
                    PmInputKey(hwnd_, fs, key);
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

    void closeEvent(QCloseEvent* event) override
    {
        event->ignore();
        PmInputClose(hwnd_);
    }

    void paintEvent(QPaintEvent*) override
    {
        if (!paintedBorder_)
            return;
        QPainter painter(this);
        painter.setPen(QtColorOfIndex(CLR_DARKGRAY));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    HWND hwnd_;
    bool paintedBorder_;
};

Qt::Alignment TextAlignment(ULONG style)
{
    Qt::Alignment align = (style & DT_CENTER)  ? Qt::AlignHCenter
                          : (style & DT_RIGHT) ? Qt::AlignRight
                                               : Qt::AlignLeft;
    align |= (style & DT_VCENTER)  ? Qt::AlignVCenter
             : (style & DT_BOTTOM) ? Qt::AlignBottom
                                   : Qt::AlignTop;
    return align;
}

QWidget* CreateStatic(const PmWindow* rec, QWidget* parent)
{
    QLabel* label = new QLabel(parent);
    if ((rec->style & 0xff) == SS_ICON) {
        label->setPixmap(QtIconPixmap(rec->icon));
    } else {
        label->setTextFormat(Qt::PlainText);
        label->setText(QString::fromUtf8(rec->text.c_str()));
        label->setAlignment(TextAlignment(rec->style));
    }
    return label;
}

QWidget* CreateButton(const PmWindow* rec, QWidget* parent)
{
    QPushButton* button = new QPushButton(QtMnemonicText(rec->text), parent);
    button->setAutoDefault(false);
    button->setDefault(rec->style & BS_DEFAULT);
    const HWND hwnd = rec->hwnd;
    QObject::connect(button, &QPushButton::clicked, button, [hwnd]() { PmInputPushButton(hwnd); });
    return button;
}

/* Hands the edited text to the core and shows what it kept; a refused
   insertion leaves the cursor where the kept text ends at most. */
void ReportEdit(QLineEdit* field, HWND hwnd, const QString& text)
{
    const QByteArray typed = text.toUtf8();
    const char* kept = PmInputText(hwnd, typed.constData());
    if (!kept || std::strcmp(kept, typed.constData()) == 0)
        return;
    const QString shown = QString::fromUtf8(kept);
    const int cursor = std::min(field->cursorPosition(), (int)shown.size());
    field->setText(shown);
    field->setCursorPosition(cursor);
}

QWidget* CreateEntryField(const PmWindow* rec, QWidget* parent)
{
    QLineEdit* field = new QLineEdit(QString::fromUtf8(rec->text.c_str()), parent);
    field->setMaxLength(LineEditMaxLength);
    field->setFrame(rec->style & ES_MARGIN);
    field->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (rec->style & ES_UNREADABLE) {
        field->setEchoMode(QLineEdit::Password);
        QtGuardSecretField(field);
    }
    const HWND hwnd = rec->hwnd;
    QObject::connect(field, &QLineEdit::textEdited, field,
                     [field, hwnd](const QString& text) { ReportEdit(field, hwnd, text); });
    return field;
}

/* Puts a new control behind the one before it in the dialog's child order,
   which is the Tab order; the first entry field takes the keyboard. */
void JoinTabOrder(QWidget* control, const PmWindow* rec, const PmWindow* dialog)
{
    QWidget* previous = nullptr;
    bool firstField = true;
    for (HWND child : dialog->children) {
        if (child == rec->hwnd)
            break;
        if (QWidget* w = QtWidgetOf(child); w && w->focusPolicy() != Qt::NoFocus)
            previous = w;
        if (qobject_cast<QLineEdit*>(QtWidgetOf(child)))
            firstField = false;
    }
    if (control->focusPolicy() == Qt::NoFocus)
        return;
    if (previous)
        QWidget::setTabOrder(previous, control);
    if (firstField && qobject_cast<QLineEdit*>(control))
        control->setFocus();
}

/* The static text that labels an entry field: on the field's line and to
   its left, the nearest of them. */
QLabel* LabelOf(const PmWindow* field, const PmWindow* dialog)
{
    QLabel* best = nullptr;
    LONG bestGap = 0;
    for (HWND child : dialog->children) {
        const PmWindow* w = PmQueryWindow(child);
        QLabel* label = qobject_cast<QLabel*>(QtWidgetOf(child));
        if (!w || !label || w->cls != WC_STATIC || w->text.empty())
            continue;
        const bool sameLine = w->rect.yBottom < field->rect.yTop &&
                              field->rect.yBottom < w->rect.yTop;
        const LONG gap = field->rect.xLeft - w->rect.xRight;
        if (sameLine && gap >= 0 && (!best || gap < bestGap)) {
            best = label;
            bestGap = gap;
        }
    }
    return best;
}

/* The focus row of the page a dialog belongs to, or "" when its owner is
   no page. A page opens its dialogs from that row (a click moves it). */
QString OwnerFocusRow(const PmWindow* dialog)
{
    PmPage page;
    const int row = QtPageFocusRow(QtWidgetOf(dialog->owner));
    if (row < 0 || !PmQueryPage(dialog->owner, &page) || row >= (int)page.rows.size())
        return QString();
    return QString::fromUtf8(page.rows[row].text.c_str());
}

/* Screen readers name an entry field by its label. One without a label is
   named by its dialog's title; in a dialog without a title bar, by the
   focus row of the page it belongs to, or by the title of its owner
   window. A dialog without a title bar itself is named by its owner
   window's title (its own title is the one the desktop shows). Controls
   come in any order, so every field is named again as each arrives. */
void NameFields(const PmWindow* dialog)
{
    QWidget* dialogWidget = QtWidgetOf(dialog->hwnd);
    if (!dialogWidget)
        return;
    QString title = QString::fromUtf8(dialog->text.c_str());
    if (!(dialog->fcf & FCF_TITLEBAR) && dialogWidget->parentWidget()) {
        dialogWidget->setAccessibleName(dialogWidget->parentWidget()->window()->windowTitle());
        const QString row = OwnerFocusRow(dialog);
        title = row.isEmpty() ? dialogWidget->accessibleName() : row;
    }
    for (HWND child : dialog->children) {
        const PmWindow* w = PmQueryWindow(child);
        QLineEdit* field = qobject_cast<QLineEdit*>(QtWidgetOf(child));
        if (!w || !field)
            continue;
        if (QLabel* label = LabelOf(w, dialog)) {
            label->setBuddy(field);
            field->setAccessibleName(label->text());
        } else {
            field->setAccessibleName(title);
        }
    }
}

} // namespace

QWidget* QtCreateDialog(const PmWindow* rec)
{
    const bool titled = rec->fcf & FCF_TITLEBAR;
    QWidget* owner = QtWidgetOf(rec->owner);
    DialogWidget* dialog = new DialogWidget(rec->hwnd, !titled, owner ? owner->window() : nullptr);

    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    flags |= titled ? Qt::WindowTitleHint : Qt::FramelessWindowHint;
    if (rec->fcf & FCF_SYSMENU)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    dialog->setWindowFlags(flags);
    dialog->setWindowTitle(QString::fromUtf8(rec->text.c_str()));
    if (rec->fs & FS_SYSMODAL)
        dialog->setWindowModality(Qt::ApplicationModal);
    QtPlaceWidget(dialog, rec);
    return dialog;
}

QWidget* QtCreateControl(const PmWindow* rec)
{
    const PmWindow* dialog = PmQueryWindow(rec->parent);
    QWidget* parent = QtWidgetOf(rec->parent);
    if (!dialog || !parent)
        return nullptr;

    QWidget* control;
    if (rec->cls == WC_STATIC)
        control = CreateStatic(rec, parent);
    else if (rec->cls == WC_BUTTON)
        control = CreateButton(rec, parent);
    else if (rec->cls == WC_ENTRYFIELD)
        control = CreateEntryField(rec, parent);
    else
        return nullptr;

    if (!qobject_cast<QLabel*>(control))
        control->setFocusPolicy((rec->style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
    if (DialogWidget* d = dynamic_cast<DialogWidget*>(parent))
        d->WatchKeys(control);
    control->setEnabled(!(rec->style & WS_DISABLED));
    QtPlaceWidget(control, rec);
    JoinTabOrder(control, rec, dialog);
    NameFields(dialog);
    return control;
}

void QtSetWidgetText(QWidget* widget, const PmWindow* rec)
{
    const QString text = QString::fromUtf8(rec->text.c_str());
    if (QLineEdit* field = qobject_cast<QLineEdit*>(widget)) {
        if (field->text() != text)
            field->setText(text);
    } else if (QPushButton* button = qobject_cast<QPushButton*>(widget)) {
        button->setText(QtMnemonicText(rec->text));
    } else if (QLabel* label = qobject_cast<QLabel*>(widget)) {
        if (label->pixmap().isNull())
            label->setText(text);
    } else if (widget->isWindow()) {
        widget->setWindowTitle(text);
    }
}
