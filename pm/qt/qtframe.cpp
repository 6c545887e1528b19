// SPDX-License-Identifier: GPL-3.0-or-later
// Standard frame windows and their clients. The frame is a main window with
// the menu bar, title, buttons and icon its creation flags ask for; the
// client fills the rest and paints its display list. The window manager's
// close and every key are reported to the core, which decides, except the
// keys of the page: Up and Down move the focus row over the rows the page
// is ruled into, and Enter, Space or the Menu key on it is a click of
// button 2 there, as in the terminal.
#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <cmath>

#include "pm/qt/qtbackend.h"

namespace {

class FrameWindow : public QMainWindow {
public:
    explicit FrameWindow(HWND hwnd) : hwnd_(hwnd) {}

protected:
    void closeEvent(QCloseEvent* event) override
    {
        event->ignore();
        PmInputClose(hwnd_);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        USHORT fs, key;
        if (!QtTranslateKey(event, &fs, &key) ||
            (!PmInputKey(hwnd_, fs, key) && !QtMenuKey(this, fs, key)))
            QMainWindow::keyPressEvent(event);
    }

private:
    HWND hwnd_;
};

/* A click is a press and a release of button 2 on the client; the click
   is reported where it was released, in page coordinates. */
class ClientWidget : public QWidget {
public:
    explicit ClientWidget(HWND hwnd) : hwnd_(hwnd)
    {
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    HWND Handle() const { return hwnd_; }

    /* The focus row, counted from the bottom row of the page; it starts on
       the top row. -1 while the page has no rows. */
    int FocusRow() { return PmQueryFocusRow(hwnd_, nullptr); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QtColorOfIndex(CLR_BACKGROUND));
        if (const PmWindow* rec = PmQueryWindow(hwnd_))
            QtPaintPage(painter, rec, size());
        PaintFocusRow(painter);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::RightButton)
            button2Down_ = true;
        QWidget::mousePressEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::RightButton && button2Down_) {
            button2Down_ = false;
            const QPoint at = event->position().toPoint();
            const PmWindow* rec = PmQueryWindow(hwnd_);
            if (rect().contains(at) && rec) {
                const QPointF page = QtWidgetToPage(QtLayPage(rec, size()), at);
                const LONG x = (LONG)std::floor(page.x()), y = (LONG)std::floor(page.y());
                if (y >= 0) {
                    MoveFocusToRowAt(y);
                    PmInputButton2Click(hwnd_, x, y);
                }
            }
            return;
        }
        QWidget::mouseReleaseEvent(event);
    }

    /* The toolkit tells screen readers that the page has the focus once
       this returns; the focus row is told after that, so that the row,
       not the page, is what they hold on to. */
    void focusInEvent(QFocusEvent* event) override
    {
        QWidget::focusInEvent(event);
        QMetaObject::invokeMethod(
            this, [this]() { QtAnnounceFocusRow(this); }, Qt::QueuedConnection);
    }

    /* A row's tooltip is all its texts, also what is cut on the page. */
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip)
            return QWidget::event(event);
        const QHelpEvent* help = static_cast<const QHelpEvent*>(event);
        const PmWindow* rec = PmQueryWindow(hwnd_);
        const int row = rec ? RowAt(QtWidgetToPage(QtLayPage(rec, size()), help->pos()).y()) : -1;
        PmPage page;
        PmQueryPage(hwnd_, &page);
        if (row >= 0 && !page.rows[row].text.empty())
            QToolTip::showText(help->globalPos(), QString::fromUtf8(page.rows[row].text.c_str()),
                               this);
        else
            QToolTip::hideText();
        return true;
    }

    /* Button 2 belongs to the page; no context menu opens on it. */
    void contextMenuEvent(QContextMenuEvent* event) override { event->accept(); }

    /* The core sees every key of the client (and its frame's accelerators
       through it) but the page's own; none goes on to the frame a second
       time. A key the core does not use may still open the menu bar. */
    void keyPressEvent(QKeyEvent* event) override
    {
        event->accept();
        if (PageKey(event))
            return;
        USHORT fs, key;
        if (QtTranslateKey(event, &fs, &key) && !PmInputKey(hwnd_, fs, key))
            QtMenuKey(window(), fs, key);
    }

private:
    bool PageKey(const QKeyEvent* event)
    {
        if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier))
            return false;
        const int row = FocusRow();
        if (row < 0 || !PmQueryInputAllowed(hwnd_))
            return false;
        PmPage page;
        PmQueryPage(hwnd_, &page);
        switch (event->key()) {
        case Qt::Key_Up:
            SetFocusRow(row + 1);
            return true;
        case Qt::Key_Down:
            SetFocusRow(row - 1);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
        case Qt::Key_Menu: {
            const PmPageRow& r = page.rows[row];
            PmInputButton2Click(hwnd_, 0, (r.yBottom + r.yTop) / 2);
            return true;
        }
        default:
            return false;
        }
    }

    /* The row of the page that holds a page y, -1 for none. */
    int RowAt(qreal y)
    {
        PmPage page;
        PmQueryPage(hwnd_, &page);
        for (size_t i = 0; i < page.rows.size(); i++)
            if (y >= page.rows[i].yBottom && y < page.rows[i].yTop)
                return (int)i;
        return -1;
    }

    void MoveFocusToRowAt(LONG y)
    {
        const int row = RowAt(y);
        if (row >= 0)
            SetFocusRow(row);
    }

    void SetFocusRow(int row)
    {
        const int before = FocusRow();
        PmSetFocusRow(hwnd_, row);
        if (FocusRow() == before)
            return;
        update();
        QtAnnounceFocusRow(this);
    }

    /* A dotted frame inside the focus row's band, a pel clear of its lines. */
    void PaintFocusRow(QPainter& painter)
    {
        const int row = FocusRow();
        if (row < 0)
            return;
        PmPage page;
        PmQueryPage(hwnd_, &page);
        const PmWindow* rec = PmQueryWindow(hwnd_);
        if (!rec)
            return;
        const QRect band = QtPageRowRect(QtLayPage(rec, size()), page.rows[row], width());
        const int top = band.top() + 1, bottom = band.bottom() - 1;
        if (bottom <= top)
            return;
        painter.setPen(QPen(QtColorOfIndex(CLR_DARKGRAY), 0, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(1, top, std::max(1, width() - 3), bottom - top));
    }

    HWND hwnd_;
    bool button2Down_ = false;
};

Qt::WindowFlags FrameFlags(ULONG fcf)
{
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint;
    if (fcf & FCF_TITLEBAR)
        flags |= Qt::WindowTitleHint;
    else
        flags |= Qt::FramelessWindowHint;
    if (fcf & FCF_SYSMENU)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (fcf & FCF_MINBUTTON)
        flags |= Qt::WindowMinimizeButtonHint;
    if (fcf & FCF_MAXBUTTON)
        flags |= Qt::WindowMaximizeButtonHint;
    return flags;
}

/* The client becomes the frame's central widget, whichever of the two the
   core made first. */
void AttachClient(QWidget* frame, QWidget* client)
{
    if (QMainWindow* main = qobject_cast<QMainWindow*>(frame))
        main->setCentralWidget(client);
    client->setVisible(true);
    client->setFocus();
}

} // namespace

QWidget* QtCreateFrame(const PmWindow* rec)
{
    FrameWindow* frame = new FrameWindow(rec->hwnd);
    frame->setWindowFlags(FrameFlags(rec->fcf));
    frame->setWindowTitle(QString::fromUtf8(rec->text.c_str()));
    if ((rec->fcf & FCF_MENU) && rec->menu)
        QtBuildMenu(frame->menuBar(), rec->menu, rec->hwnd);
    if ((rec->fcf & FCF_ICON) && rec->icon) {
        frame->setWindowIcon(QIcon(QtIconPixmap(rec->icon)));
        /* Its other windows (dialogs, help, message boxes) show it too. */
        if (QApplication::windowIcon().isNull())
            QApplication::setWindowIcon(frame->windowIcon());
    }
    if (QWidget* client = QtWidgetOf(rec->client))
        AttachClient(frame, client);
    else
        frame->setCentralWidget(new QWidget(frame));
    QtPlaceWidget(frame, rec);
    return frame;
}

HWND QtPageOf(QObject* object)
{
    const ClientWidget* client = dynamic_cast<const ClientWidget*>(object);
    return client ? client->Handle() : NULLHANDLE;
}

int QtPageFocusRow(QWidget* page)
{
    ClientWidget* client = dynamic_cast<ClientWidget*>(page);
    return client ? client->FocusRow() : -1;
}

QWidget* QtCreateClient(const PmWindow* rec)
{
    ClientWidget* client = new ClientWidget(rec->hwnd);
    if (QWidget* frame = QtWidgetOf(rec->frame))
        AttachClient(frame, client);
    return client;
}
