// SPDX-License-Identifier: GPL-3.0-or-later
// The menu bar of a frame, built from its menu template. Every action keeps
// the item's identifier; choosing, highlighting and F1 on an open menu are
// reported to the core for the frame.
#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "pm/qt/qtbackend.h"

namespace {

/* F1 on an open menu is the help request for the highlighted item; the
   menu holds the keyboard then, so the key is caught before it. */
class MenuHelpKeyFilter : public QObject {
public:
    MenuHelpKeyFilter(HWND frame, QObject* parent) : QObject(parent), frame_(frame) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
            PmInputKey(frame_, AF_VIRTUALKEY, VK_F1);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    HWND frame_;
};

USHORT ItemId(const QAction* action)
{
    return action ? (USHORT)action->data().toUInt() : 0;
}

void ReportHighlights(QMenu* menu, HWND frame)
{
    QObject::connect(menu, &QMenu::hovered, menu,
                     [frame](QAction* action) { PmInputMenuHighlight(frame, ItemId(action)); });
    menu->installEventFilter(new MenuHelpKeyFilter(frame, menu));
}

} // namespace

QString QtMnemonicText(const std::string& text)
{
    QString shown = QString::fromUtf8(text.data(), (qsizetype)text.size());
    shown.replace(QLatin1Char('&'), QLatin1String("&&"));
    shown.replace(QLatin1Char('~'), QLatin1Char('&'));
    return shown;
}

void QtBuildMenu(QWidget* menu, const MENUTEMPLATE* tmpl, HWND frame)
{
    const bool isBar = qobject_cast<QMenuBar*>(menu) != nullptr;
    if (isBar)
        menu->installEventFilter(new MenuHelpKeyFilter(frame, menu));

    for (USHORT i = 0; i < tmpl->count; i++) {
        const MENUITEMTEMPLATE& item = tmpl->items[i];
        QAction* action;
        if (item.style & MIS_SEPARATOR) {
            action = new QAction(menu);
            action->setSeparator(true);
        } else if ((item.style & MIS_SUBMENU) && item.submenu) {
            QMenu* sub = new QMenu(QtMnemonicText(item.text ? item.text : ""), menu);
            ReportHighlights(sub, frame);
            /* An open submenu of the bar is itself the highlighted item
               until one of its items is; when it closes nothing is. */
            if (isBar) {
                const USHORT id = item.id;
                QObject::connect(sub, &QMenu::aboutToShow, sub,
                                 [frame, id]() { PmInputMenuHighlight(frame, id); });
                QObject::connect(sub, &QMenu::aboutToHide, sub,
                                 [frame]() { PmInputMenuHighlight(frame, 0); });
            }
            QtBuildMenu(sub, item.submenu, frame);
            action = sub->menuAction();
        } else {
            action = new QAction(QtMnemonicText(item.text ? item.text : ""), menu);
            const USHORT id = item.id;
            QObject::connect(action, &QAction::triggered, action,
                             [frame, id]() { PmInputMenuCommand(frame, id); });
        }
        action->setData((uint)item.id);
        action->setEnabled(!(item.attr & MIA_DISABLED));
        if (item.attr & MIA_CHECKED) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        menu->addAction(action);
    }
}

bool QtMenuKey(QWidget* window, USHORT fs, USHORT key)
{
    QMainWindow* main = qobject_cast<QMainWindow*>(window);
    QMenuBar* bar = main ? main->menuBar() : nullptr;
    if (!bar || bar->actions().isEmpty())
        return false;
    const QList<QAction*> tops = bar->actions();
    if (fs == AF_VIRTUALKEY && key == VK_F10) {
        bar->setActiveAction(tops.first());
        return true;
    }
    if (fs != (AF_CHAR | AF_ALT))
        return false;
    /* Qt opens a menu by its mnemonic itself when the key comes from the
       window system; this does the same for keys sent to the page. */
    const QKeySequence letter(Qt::ALT | QChar(key).toUpper().unicode());
    for (int pass = 0; pass < 2; pass++) {
        for (QAction* action : tops) {
            const QString text = action->text();
            if (!action->isEnabled() || text.isEmpty())
                continue;
            const QKeySequence mnemonic = QKeySequence::mnemonic(text);
            const bool match = pass == 0 ? !mnemonic.isEmpty() && mnemonic == letter
                                         : mnemonic.isEmpty() &&
                                               text.at(0).toUpper() == QChar(key).toUpper();
            if (match) {
                bar->setActiveAction(action);
                return true;
            }
        }
    }
    return false;
}
