// SPDX-License-Identifier: GPL-3.0-or-later
// The test helpers of qttest.h: real Qt events sent to the widgets that
// show the core's windows.
#include <deque>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QToolTip>
#include <QUrl>

#include "pm/qt/qtbackend.h"
#include "pm/qt/qttest.h"

namespace {

/* The answers queued for the next message boxes, and the text of every box
   shown since the last reset. */
std::deque<ULONG> answers;
// Entry i here and entry i of boxLooks describe the same box: AnswerBox adds to both once per box
// and QtTestReset clears both.
std::vector<std::string> boxTexts;
std::vector<QtTestBoxLook> boxLooks;

// Declared ahead because AnswerBox records a box's frame controls with it.
ULONG ControlsOf(const QWidget* widget);

// An id other than MBID_YES or MBID_NO maps to the OK button.
QMessageBox::StandardButton ButtonOf(ULONG mbid)
{
    switch (mbid) {
    case MBID_YES:
        return QMessageBox::Yes;
    case MBID_NO:
        return QMessageBox::No;
    default:
        return QMessageBox::Ok;
    }
}

// Installed as qtMessageBoxHook. It records the box first, then picks the answer, and leaves the
// click to a timer so that it returns before the box is answered.
void AnswerBox(QMessageBox* box, ULONG style)
{
    boxTexts.push_back(box->text().toStdString());
    // The icons are compared as 32 by 32 images. The isNull test matters because null images
    // compare equal, so without it a program with no icon would count as showing one.
    const QImage appIcon = QApplication::windowIcon().pixmap(32, 32).toImage();
    boxLooks.push_back({box->windowTitle().toStdString(), ControlsOf(box),
                        !appIcon.isNull() &&
                            box->windowIcon().pixmap(32, 32).toImage() == appIcon &&
                            box->iconPixmap().toImage() == appIcon,
                        box->accessibleDescription().toStdString()});
    // The style gives the answer only while the queue is empty; a queued answer replaces it and is
    // used up by this one box.
    ULONG answer = (style & MB_YESNO) ? MBID_NO : MBID_OK;
    if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
    }
    // Null when the box has no such button, for example a queued MBID_YES on a box with only OK;
    // then nothing is clicked.
    QAbstractButton* button = box->button(ButtonOf(answer));
    // The zero timer fires once an event loop runs. With the box as its context object, the click
    // is dropped if the box is destroyed first.
    QTimer::singleShot(0, box, [button]() {
        if (button)
            button->click();
    });
}

// Setting the hook again is harmless, so each public message-box function calls this first.
void AnswerMessageBoxes(void)
{
    qtMessageBoxHook = AnswerBox;
}

// The events are delivered before this returns, so the widget's handlers have run by then. Qt's
// last button argument is the state after the event: the press lists the button as held, the
// release lists none.
void SendClick(QWidget* widget, QPointF at, Qt::MouseButton button)
{
    const QPointF global = widget->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, button, button, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, button, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QCoreApplication::sendEvent(widget, &release);
}

// The events go straight to the widget, whether or not it has the focus. The text is what an entry
// field inserts; the key code alone types nothing.
void SendKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(widget, &press);
    QCoreApplication::sendEvent(widget, &release);
}

// Null when the handle has no widget or its widget is not a main window. Qt makes an empty bar for
// a main window that has none.
QMenuBar* MenuBarOf(HWND frame)
{
    QMainWindow* window = qobject_cast<QMainWindow*>(QtWidgetOf(frame));
    return window ? window->menuBar() : nullptr;
}

// Walks the menus depth first, a parent's line before those of its items.
void ListMenu(const QList<QAction*>& actions, const std::string& path,
              std::vector<std::string>* lines)
{
    for (const QAction* action : actions) {
        // The line is kept without its suffix because it is also the path of the items below: a
        // disabled "&File" is listed as "&File (disabled)", but its item as "&File>&New".
        std::string line = path + (action->isSeparator() ? "-" : action->text().toStdString());
        if (!action->isEnabled())
            lines->push_back(line + " (disabled)");
        else
            lines->push_back(line);
        if (action->menu())
            ListMenu(action->menu()->actions(), line + ">", lines);
    }
}

// A help window that exists but is hidden counts as no help shown.
QTextBrowser* ShownHelp(HWND helpInstance)
{
    auto it = qtHelpWindows.find(helpInstance);
    if (it == qtHelpWindows.end() || !it->second || !it->second->isVisible())
        return nullptr;
    return it->second->findChild<QTextBrowser*>();
}

// Depth first, and the first match wins. An action that opens a submenu is searched through but
// never returned itself, so only items that can be chosen are found.
QAction* FindItem(const QList<QAction*>& actions, USHORT id)
{
    for (QAction* action : actions) {
        if (action->menu()) {
            if (QAction* found = FindItem(action->menu()->actions(), id))
                return found;
        } else if (!action->isSeparator() && action->data().toUInt() == id) {
            return action;
        }
    }
    return nullptr;
}

ULONG ControlsOf(const QWidget* widget)
{
    const Qt::WindowFlags flags = widget->windowFlags();
    ULONG fcf = 0;
    if ((flags & Qt::WindowTitleHint) && !(flags & Qt::FramelessWindowHint))
        fcf |= FCF_TITLEBAR;
    if (flags & Qt::WindowSystemMenuHint)
        fcf |= FCF_SYSMENU;
    if (flags & Qt::WindowMinimizeButtonHint)
        fcf |= FCF_MINBUTTON;
    if (flags & Qt::WindowMaximizeButtonHint)
        fcf |= FCF_MAXBUTTON;
    // A window of fixed size has equal minimum and maximum sizes; a difference in either direction
    // counts as a sizing border.
    if (widget->minimumSize() != widget->maximumSize())
        fcf |= FCF_SIZEBORDER;
    return fcf;
}

} // namespace

// Removes the message-box hook too, so boxes are recorded and answered again only after the next
// call of a message-box function.
void QtTestReset(void)
{
    answers.clear();
    boxTexts.clear();
    boxLooks.clear();
    qtMessageBoxHook = nullptr;
    qtIdleHook = nullptr;
}

void QtTestProcessEvents(void)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // processEvents leaves deferred deletions waiting, so they are sent separately; the null
    // receiver means those of every object.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

BOOL QtTestRightClick(HWND client, LONG widgetX, LONG widgetY)
{
    QWidget* widget = QtWidgetOf(client);
    if (!widget)
        return FALSE;
    SendClick(widget, QPointF(widgetX, widgetY), Qt::RightButton);
    return TRUE;
}

// An empty string sends nothing and still gives TRUE; a null one gives FALSE.
BOOL QtTestTypeText(HWND field, const char* utf8)
{
    QLineEdit* edit = qobject_cast<QLineEdit*>(QtWidgetOf(field));
    if (!edit || !utf8)
        return FALSE;
    // Going by code points keeps a character outside the 16-bit range in one key event instead of
    // splitting its surrogate pair.
    for (char32_t c : QString::fromUtf8(utf8).toUcs4()) {
        const QString text = QString::fromUcs4(&c, 1);
        // Qt's key codes for ASCII letters are the capitals: "a" is sent as key 0x41 with the text
        // "a". Other characters have only their text to go by.
        const int key = c < 0x80 ? (int)QChar(c).toUpper().unicode() : (int)Qt::Key_unknown;
        SendKey(edit, key, Qt::NoModifier, text);
    }
    return TRUE;
}

// TRUE means that the click was sent; a disabled button ignores it.
BOOL QtTestPressButton(HWND button)
{
    QPushButton* push = qobject_cast<QPushButton*>(QtWidgetOf(button));
    if (!push)
        return FALSE;
    SendClick(push, QPointF(push->rect().center()), Qt::LeftButton);
    return TRUE;
}

BOOL QtTestKey(HWND hwnd, USHORT fs, USHORT key)
{
    QWidget* widget = QtWidgetOf(hwnd);
    int qtKey;
    Qt::KeyboardModifiers modifiers;
    QString text;
    // The key, modifiers and text are set by QtKeyEventFor, so they are used only after it has
    // succeeded.
    if (!widget || !QtKeyEventFor(fs, key, &qtKey, &modifiers, &text))
        return FALSE;
    SendKey(widget, qtKey, modifiers, text);
    return TRUE;
}

// A handle without a widget is tried as a help instance. The name must be a single key
// combination: an empty or null name gives none, and "Ctrl+X, Ctrl+C" gives two, so both return
// FALSE.
BOOL QtTestKeyNamed(HWND hwnd, const char* name)
{
    QWidget* widget = QtWidgetOf(hwnd);
    if (!widget)
        widget = ShownHelp(hwnd);
    const QKeySequence sequence = QKeySequence::fromString(QString::fromUtf8(name ? name : ""));
    if (!widget || sequence.count() != 1)
        return FALSE;
    const QKeyCombination combination = sequence[0];
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    QString text;
    // Only a plain Space carries text. Other keys go without, so letters for an entry field need
    // QtTestTypeText.
    if (combination.key() == Qt::Key_Space && modifiers == Qt::NoModifier)
        text = QStringLiteral(" ");
    SendKey(widget, combination.key(), modifiers, text);
    return TRUE;
}

USHORT QtTestTakeOpenMenu(HWND frame)
{
    QMenuBar* bar = MenuBarOf(frame);
    QMenu* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!bar || !open)
        return 0;
    const USHORT id = (USHORT)open->menuAction()->data().toUInt();
    open->close();
    // Lets what follows from the closing happen before the caller's next step.
    QtTestProcessEvents();
    return id;
}

BOOL QtTestScreenRect(HWND hwnd, RECTL* rect)
{
    QWidget* widget = QtWidgetOf(hwnd);
    if (!widget || !rect)
        return FALSE;
    // Right and bottom are worked out from the size because QRect::right() is inclusive: left 10
    // and width 100 give 109 there, but 110 here.
    const QRect r = widget->isWindow() ? widget->frameGeometry()
                                       : QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    *rect = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    return TRUE;
}

BOOL QtTestTriggerMenu(HWND frame, USHORT id)
{
    QMenuBar* bar = MenuBarOf(frame);
    QAction* action = bar ? FindItem(bar->actions(), id) : nullptr;
    // Qt ignores a trigger on a disabled action, so it is refused here instead of reported as
    // done.
    if (!action || !action->isEnabled())
        return FALSE;
    action->trigger();
    return TRUE;
}

std::vector<std::string> QtTestMenuTexts(HWND frame)
{
    std::vector<std::string> lines;
    if (QMenuBar* bar = MenuBarOf(frame))
        ListMenu(bar->actions(), "", &lines);
    return lines;
}

// 0 also stands for a handle that has no widget.
ULONG QtTestFrameControls(HWND hwnd)
{
    QWidget* widget = QtWidgetOf(hwnd);
    return widget ? ControlsOf(widget) : 0;
}

std::string QtTestFieldDisplayText(HWND field)
{
    QLineEdit* edit = qobject_cast<QLineEdit*>(QtWidgetOf(field));
    return edit ? edit->displayText().toStdString() : std::string();
}

std::string QtTestFieldSelectedText(HWND field)
{
    QLineEdit* edit = qobject_cast<QLineEdit*>(QtWidgetOf(field));
    return edit ? edit->selectedText().toStdString() : std::string();
}

// Asks the window for its focus widget instead of using hasFocus(), so the answer does not depend
// on the window being the active one.
bool QtTestHasFocus(HWND control)
{
    QWidget* widget = QtWidgetOf(control);
    return widget && widget->window()->focusWidget() == widget;
}

// A widget that is neither a label nor a top-level window gives "".
std::string QtTestShownText(HWND hwnd)
{
    QWidget* widget = QtWidgetOf(hwnd);
    if (QLabel* label = qobject_cast<QLabel*>(widget))
        return label->text().toStdString();
    return widget && widget->isWindow() ? widget->windowTitle().toStdString() : std::string();
}

BOOL QtTestWidgetSize(HWND hwnd, LONG* cx, LONG* cy)
{
    QWidget* widget = QtWidgetOf(hwnd);
    if (!widget)
        return FALSE;
    *cx = widget->width();
    *cy = widget->height();
    return TRUE;
}

void QtTestAnswerNextMessageBox(ULONG mbid)
{
    AnswerMessageBoxes();
    answers.push_back(mbid);
}

// Call it before the first box opens, or queue an answer: boxes shown while the hook is not set
// are not recorded. The result is a copy, which later boxes do not change.
std::vector<std::string> QtTestMessageBoxTexts(void)
{
    AnswerMessageBoxes();
    return boxTexts;
}

std::vector<QtTestBoxLook> QtTestMessageBoxLooks(void)
{
    AnswerMessageBoxes();
    return boxLooks;
}

std::string QtTestToolTipAt(HWND client, LONG x, LONG y)
{
    QWidget* widget = QtWidgetOf(client);
    const PmWindow* rec = PmQueryWindow(client);
    if (!widget || !rec)
        return "";
    QToolTip::hideText();
    // Turns the page's point, y up, into the widget's, y down, with the layout for the widget's
    // present size.
    const QPoint at = QtPageToWidget(QtLayPage(rec, widget->size()), x, y).toPoint();
    QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
    // The help event is handled before sendEvent returns, so the tip can be read at once without
    // waiting for the hover delay.
    QApplication::sendEvent(widget, &help);
    return QToolTip::isVisible() ? QToolTip::text().toStdString() : "";
}

// Children count from 0.
std::string QtTestAccessibleChildName(HWND hwnd, int child)
{
    QWidget* widget = QtWidgetOf(hwnd);
    QAccessibleInterface* iface = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    QAccessibleInterface* item = iface ? iface->child(child) : nullptr;
    return item ? item->text(QAccessible::Name).toStdString() : "";
}

// Each call grabs the whole widget, so for many points QtTestPixels once is cheaper. 0xFFFFFFFF
// cannot be mistaken for a colour, whose top byte is 0.
ULONG QtTestPixel(HWND client, LONG x, LONG y)
{
    std::vector<ULONG> pels;
    LONG cx, cy;
    if (!QtTestPixels(client, &pels, &cx, &cy) || x < 0 || x >= cx || y < 0 || y >= cy)
        return 0xFFFFFFFFu;
    return pels[(size_t)y * cx + x];
}

BOOL QtTestRender(HWND client)
{
    QWidget* widget = QtWidgetOf(client);
    if (!widget)
        return FALSE;
    QImage image(widget->size(), QImage::Format_RGB32);
    widget->render(&image);
    return TRUE;
}

BOOL QtTestPixels(HWND client, std::vector<ULONG>* pels, LONG* cx, LONG* cy)
{
    QWidget* widget = QtWidgetOf(client);
    if (!widget)
        return FALSE;
    // A grab is in device pixels: at a scale of 2, a 100 by 50 widget gives a 200 by 100 image.
    // Scaling it back makes one pixel one pel.
    const QImage image = widget->grab().toImage().scaled(widget->size());
    *cx = image.width();
    *cy = image.height();
    pels->resize((size_t)*cx * *cy);
    for (LONG y = 0; y < *cy; y++)
        for (LONG x = 0; x < *cx; x++)
            (*pels)[(size_t)y * *cx + x] = image.pixel(x, *cy - 1 - y) & 0x00FFFFFFu;
    return TRUE;
}

std::string QtTestHelpText(HWND helpInstance)
{
    QTextBrowser* browser = ShownHelp(helpInstance);
    if (!browser)
        return std::string();
    return (browser->window()->windowTitle() + QLatin1Char('\n') + browser->toPlainText())
        .toStdString();
}

BOOL QtTestFollowHelpLink(HWND helpInstance, USHORT panel)
{
    QTextBrowser* browser = ShownHelp(helpInstance);
    const QString href = QStringLiteral("panel:%1").arg(panel);
    // The closing quote is part of the search, so a link to panel 12 does not pass for one to
    // panel 1.
    if (!browser || !browser->toHtml().contains(QStringLiteral("href=\"%1\"").arg(href)))
        return FALSE;
    // Emits the browser's own signal, so whatever is connected to its links runs without the
    // link's place on the screen being needed.
    emit browser->anchorClicked(QUrl(href));
    return TRUE;
}

// There is one hook at a time: a new one replaces the last, and QtTestReset removes it.
void QtTestSetIdleHook(std::function<bool()> hook)
{
    qtIdleHook = std::move(hook);
}

void QtTestSetFont(const char* family, int pointSize)
{
    // Comes first because Qt needs its application object before fonts are used.
    PmLoadDriver();
    QApplication::setFont(QFont(QString::fromUtf8(family), pointSize));
}

BOOL QtTestResizeTo(HWND hwnd, LONG cx, LONG cy)
{
    QWidget* widget = QtWidgetOf(hwnd);
    if (!widget)
        return FALSE;
    QWidget* window = widget->window();
    // What the window has around the widget, such as a menu bar. A 640 by 520 window with a 640 by
    // 480 widget has 0 by 40 extra, so asking for 800 by 600 makes the window 800 by 640.
    const QSize extra = window->size() - widget->size();
    window->resize(QSize(cx, cy) + extra);
    QCoreApplication::processEvents();
    // The layout or a size limit may give another size; then the result is FALSE, though the
    // window may have changed.
    return widget->size() == QSize(cx, cy) ? TRUE : FALSE;
}

BOOL QtTestMaximize(HWND hwnd)
{
    QWidget* widget = QtWidgetOf(hwnd);
    if (!widget)
        return FALSE;
    widget->window()->showMaximized();
    QCoreApplication::processEvents();
    // Reports the state after the events, not the request, since the window system has the last
    // word.
    return widget->window()->isMaximized() ? TRUE : FALSE;
}
