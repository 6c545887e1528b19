// SPDX-License-Identifier: GPL-3.0-or-later
// Screen readers and passwords: a field that shows nothing of what is
// typed reads as one bullet per character, wherever a screen reader looks:
// its text, its value, and the text of every event it sends. Its
// interface is ours, not the toolkit's (whose line edit sent each typed
// character in its text events), and every event passes a guard on its
// way to the bridge.
#include <memory>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLineEdit>

#include "pm/qt/qtbackend.h"

namespace {

const QChar Bullet(0x2022);

bool IsSecretField(QObject* object)
{
    const QLineEdit* field = qobject_cast<QLineEdit*>(object);
    return field && field->echoMode() != QLineEdit::Normal;
}

QString Bullets(qsizetype count)
{
    return QString(count, Bullet);
}

/* One bullet for each character of the field (each UTF-16 unit, so that
   offsets agree with the field's cursor). */
class SecretFieldAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit SecretFieldAccessible(QLineEdit* field)
        : QAccessibleWidget(field, QAccessible::EditableText)
    {
    }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        s.passwordEdit = true;
        s.selectableText = true;
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return Shown();
        if (t == QAccessible::Name || t == QAccessible::Description)
            return QAccessibleWidget::text(t);
        return QString();
    }
    void setText(QAccessible::Text, const QString&) override {}

    /* QAccessibleTextInterface */
    void selection(int index, int* start, int* end) const override
    {
        *start = *end = 0;
        if (index == 0 && Field()->hasSelectedText()) {
            *start = Field()->selectionStart();
            *end = *start + Field()->selectionLength();
        }
    }
    int selectionCount() const override { return Field()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override { Field()->deselect(); }
    void setSelection(int, int start, int end) override
    {
        Field()->setSelection(start, end - start);
    }
    int cursorPosition() const override { return Field()->cursorPosition(); }
    void setCursorPosition(int position) override { Field()->setCursorPosition(position); }
    QString text(int start, int end) const override
    {
        const QString shown = Shown();
        if (start < 0 || end < start)
            return QString();
        return shown.mid(start, end - start);
    }
    /* A character is one bullet; any longer piece is the whole field,
       which has no words or lines to tell apart. */
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                         int* end) const override
    {
        const int count = characterCount();
        *start = *end = -1;
        if (offset < 0 || offset > count || count == 0)
            return QString();
        if (boundary == QAccessible::CharBoundary) {
            if (offset == count)
                return QString();
            *start = offset;
            *end = offset + 1;
        } else {
            *start = 0;
            *end = count;
        }
        return text(*start, *end);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                             int* end) const override
    {
        if (boundary == QAccessible::CharBoundary && offset > 0)
            return textAtOffset(offset - 1, boundary, start, end);
        *start = *end = -1;
        return QString();
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                            int* end) const override
    {
        if (boundary == QAccessible::CharBoundary && offset + 1 < characterCount())
            return textAtOffset(offset + 1, boundary, start, end);
        *start = *end = -1;
        return QString();
    }
    int characterCount() const override { return (int)Shown().size(); }
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint& point) const override
    {
        return Field()->cursorPositionAt(Field()->mapFromGlobal(point));
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override
    {
        *start = *end = offset;
        return QString();
    }

private:
    QLineEdit* Field() const { return static_cast<QLineEdit*>(widget()); }
    QString Shown() const { return Bullets(Field()->text().size()); }
};

/* The event with every character of a secret field's text a bullet, or
   null when it carries nothing of it. */
std::unique_ptr<QAccessibleEvent> MaskedEvent(QAccessibleEvent* event)
{
    QObject* field = event->object();
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
        return std::make_unique<QAccessibleTextInsertEvent>(field, e->changePosition(),
                                                            Bullets(e->textInserted().size()));
    }
    case QAccessible::TextRemoved: {
        const auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
        return std::make_unique<QAccessibleTextRemoveEvent>(field, e->changePosition(),
                                                            Bullets(e->textRemoved().size()));
    }
    case QAccessible::TextUpdated: {
        const auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
        return std::make_unique<QAccessibleTextUpdateEvent>(field, e->changePosition(),
                                                            Bullets(e->textRemoved().size()),
                                                            Bullets(e->textInserted().size()));
    }
    default: // a value change: it would carry the text itself
        return nullptr;
    }
}

QAccessible::UpdateHandler bridgeHandler = nullptr;

void GuardSecrets(QAccessibleEvent* event);

/* Hands an event on to whoever took them before the guard: an earlier
   handler, or the platform's bridge (reached with the guard out of the
   way for this one call). */
void Deliver(QAccessibleEvent* event)
{
    if (bridgeHandler) {
        bridgeHandler(event);
        return;
    }
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(GuardSecrets);
}

void GuardSecrets(QAccessibleEvent* event)
{
    if (!IsSecretField(event->object())) {
        Deliver(event);
        return;
    }
    // Events that carry no text (focus, states, the caret, the selection's
    // offsets) pass as they are; the others go masked, or not at all.
    switch (event->type()) {
    case QAccessible::TextInserted:
    case QAccessible::TextRemoved:
    case QAccessible::TextUpdated:
    case QAccessible::ValueChanged:
        if (std::unique_ptr<QAccessibleEvent> masked = MaskedEvent(event))
            Deliver(masked.get());
        return;
    default:
        Deliver(event);
        return;
    }
}

} // namespace

QAccessibleInterface* QtSecretFieldAccessible(QObject* object)
{
    return IsSecretField(object) ? new SecretFieldAccessible(static_cast<QLineEdit*>(object))
                                 : nullptr;
}

void QtInstallSecretGuard(void)
{
    bridgeHandler = QAccessible::installUpdateHandler(GuardSecrets);
}

void QtGuardSecretField(QWidget* field)
{
    // The toolkit may have made the field an interface of its own before
    // it was told to show nothing (while it was built): that one goes.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(field);
    if (iface && dynamic_cast<SecretFieldAccessible*>(iface))
        return;
    if (iface)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
    QAccessible::registerAccessibleInterface(
        new SecretFieldAccessible(static_cast<QLineEdit*>(field)));
}
