// SPDX-License-Identifier: GPL-3.0-or-later
// Screen readers: a page is drawn, not built of widgets, so it gets an
// accessible interface of its own. The page is a list named by its heading
// whose items are its rows from the top down, each read as its texts (an
// hour row as "10:00A Dentist"); the focus row is the focused item. Qt's
// bridge takes these to AT-SPI.
#include <map>
#include <string>
#include <vector>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

#include "pm/qt/qtbackend.h"

namespace {

PmPage PageOf(QWidget* page)
{
    PmPage read;
    PmQueryPage(QtPageOf(page), &read);
    return read;
}

/* What screen readers last heard of each page: the page as last drawn,
   the heading last spoken, and the row (counted from the bottom) whose
   name carries that heading, -1 for none. */
struct PageSpeech {
    PmPage shown;
    std::string spokenHeading;
    int headingRow = -1;
};
std::map<HWND, PageSpeech> pageSpeech;

/* Items count from the top row, rows from the bottom. */
int RowOfItem(QWidget* page, int item)
{
    return (int)PageOf(page).rows.size() - 1 - item;
}

class RowAccessible : public QAccessibleInterface {
public:
    RowAccessible(QWidget* page, int item) : page_(page), item_(item) {}

    bool isValid() const override { return page_ && Row(nullptr); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return page_ ? page_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        return page_ ? QAccessible::queryAccessibleInterface(page_) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    /* The row's texts; the first row to have the focus after the page
       turned carries the new heading before them. */
    QString text(QAccessible::Text t) const override
    {
        PmPageRow row;
        if (t != QAccessible::Name || !Row(&row))
            return QString();
        const QString name = QString::fromUtf8(row.text.c_str());
        auto speech = pageSpeech.find(QtPageOf(page_));
        if (speech == pageSpeech.end() || speech->second.headingRow != RowOfItem(page_, item_))
            return name;
        return QString::fromUtf8(speech->second.spokenHeading.c_str()) + ", " + name;
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        PmPageRow row;
        if (!Row(&row))
            return QRect();
        const PmWindow* rec = PmQueryWindow(QtPageOf(page_));
        if (!rec)
            return QRect();
        const QRect local = QtPageRowRect(QtLayPage(rec, page_->size()), row, page_->width());
        return QRect(page_->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.focusable = true;
        s.selectable = true;
        if (page_ && QtPageFocusRow(page_) == RowOfItem(page_, item_)) {
            s.selected = true;
            s.focused = page_->hasFocus();
        }
        return s;
    }

private:
    bool Row(PmPageRow* row) const
    {
        if (!page_)
            return false;
        const PmPage page = PageOf(page_);
        const int r = (int)page.rows.size() - 1 - item_;
        if (r < 0 || r >= (int)page.rows.size())
            return false;
        if (row)
            *row = page.rows[r];
        return true;
    }

    QPointer<QWidget> page_;
    int item_;
};

class PageAccessible : public QAccessibleWidget {
public:
    explicit PageAccessible(QWidget* page) : QAccessibleWidget(page, QAccessible::List) {}

    ~PageAccessible() override
    {
        for (QAccessible::Id id : ids_)
            QAccessible::deleteAccessibleInterface(id);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return QString::fromUtf8(PageOf(widget()).heading.c_str());
        return QAccessibleWidget::text(t);
    }

    int childCount() const override { return (int)PageOf(widget()).rows.size(); }

    QAccessibleInterface* child(int item) const override
    {
        if (item < 0 || item >= childCount())
            return nullptr;
        while ((int)ids_.size() <= item)
            ids_.push_back(QAccessible::registerAccessibleInterface(
                new RowAccessible(widget(), (int)ids_.size())));
        return QAccessible::accessibleInterface(ids_[item]);
    }

    /* The item as a new object: screen readers speak a focus that moves
       to another object, never one that stays where it was. */
    QAccessibleInterface* RenewChild(int item)
    {
        if (!child(item))
            return nullptr;
        QAccessible::deleteAccessibleInterface(ids_[item]);
        ids_[item] = QAccessible::registerAccessibleInterface(new RowAccessible(widget(), item));
        return QAccessible::accessibleInterface(ids_[item]);
    }

    int indexOfChild(const QAccessibleInterface* iface) const override
    {
        for (size_t i = 0; i < ids_.size(); i++)
            if (QAccessible::accessibleInterface(ids_[i]) == iface)
                return (int)i;
        return -1;
    }

    QAccessibleInterface* focusChild() const override
    {
        const int row = QtPageFocusRow(widget());
        if (row < 0 || !widget()->hasFocus())
            return nullptr;
        return child(childCount() - 1 - row);
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (int i = 0; i < childCount(); i++)
            if (QAccessibleInterface* c = child(i); c && c->rect().contains(x, y))
                return c;
        return nullptr;
    }

private:
    mutable std::vector<QAccessible::Id> ids_;
};

/* Pages, and dialogs made of plain widgets (the core runs their loop, so
   they are no QDialog), which would read as mere fillers. */
QAccessibleInterface* PageFactory(const QString&, QObject* object)
{
    if (QtPageOf(object) != NULLHANDLE)
        return new PageAccessible(static_cast<QWidget*>(object));
    if (QAccessibleInterface* secret = QtSecretFieldAccessible(object))
        return secret;
    QWidget* widget = qobject_cast<QWidget*>(object);
    if (widget && widget->windowType() == Qt::Dialog && !widget->inherits("QDialog"))
        return new QAccessibleWidget(widget, QAccessible::Dialog);
    return nullptr;
}

} // namespace

void QtInstallAccessibility(void)
{
    QAccessible::installFactory(PageFactory);
    QtInstallSecretGuard();
}

/* The focus row as the focused item: what a screen reader speaks when the
   focus moves. The first time after the heading changed, the row's name
   carries it; renew makes the row a new object, for a focus that stays on
   the same row of a page that changed. */
static void AnnounceFocusItem(QWidget* page, bool renew)
{
    PageAccessible* iface =
        dynamic_cast<PageAccessible*>(QAccessible::queryAccessibleInterface(page));
    const int row = QtPageFocusRow(page);
    if (!iface || row < 0)
        return;
    PageSpeech& speech = pageSpeech[QtPageOf(page)];
    const std::string heading = PageOf(page).heading;
    speech.headingRow = heading != speech.spokenHeading ? row : -1;
    speech.spokenHeading = heading;
    const int item = iface->childCount() - 1 - row;
    if (QAccessibleInterface* target = renew ? iface->RenewChild(item) : iface->child(item)) {
        QAccessibleEvent focus(target, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

void QtAnnounceFocusRow(QWidget* page)
{
    if (QAccessible::isActive() && page->hasFocus())
        AnnounceFocusItem(page, false);
}

void QtAnnouncePageChanges(QWidget* page)
{
    const HWND hwnd = QtPageOf(page);
    if (hwnd == NULLHANDLE)
        return;
    const PmPage now = PageOf(page);
    auto known = pageSpeech.find(hwnd);
    if (known == pageSpeech.end()) {
        pageSpeech[hwnd].shown = now;
        QObject::connect(page, &QObject::destroyed, [hwnd]() { pageSpeech.erase(hwnd); });
        return;
    }
    const PmPage old = known->second.shown;
    known->second.shown = now;
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(page);
    if (!iface)
        return;
    bool changed = old.heading != now.heading;
    if (old.heading != now.heading) {
        QAccessibleEvent named(iface, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&named);
    }
    for (size_t r = 0; r < now.rows.size(); r++) {
        if (r < old.rows.size() && old.rows[r].text == now.rows[r].text)
            continue;
        changed = true;
        if (QAccessibleInterface* item = iface->child((int)(now.rows.size() - 1 - r))) {
            QAccessibleEvent named(item, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&named);
        }
    }
    // Screen readers pass over the names that change in a list; what they
    // speak is a focus that moves. A page that changed under the focus
    // (a page turn) moves it to its focus row as a new object, named with
    // the new heading. A page without the focus is told when it gets it.
    if (changed && page->hasFocus())
        AnnounceFocusItem(page, true);
}
