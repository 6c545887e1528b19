// SPDX-License-Identifier: GPL-3.0-or-later
// Standard frame windows and their clients. The frame is a main window with
// the menu bar, title, buttons and icon its creation flags ask for; the
// client fills the rest and paints its display list. The window manager's
// close and every key are reported to the core, which decides.
#include <QCloseEvent>
#include <QIcon>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>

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
        if (!QtTranslateKey(event, &fs, &key) || !PmInputKey(hwnd_, fs, key))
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

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QtColorOfIndex(CLR_BACKGROUND));
        if (const PmWindow* rec = PmQueryWindow(hwnd_))
            QtPaintDisplayList(painter, rec->display, height());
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
            if (rect().contains(at))
                PmInputButton2Click(hwnd_, at.x(), height() - 1 - at.y());
            return;
        }
        QWidget::mouseReleaseEvent(event);
    }

    /* Button 2 belongs to the page; no context menu opens on it. */
    void contextMenuEvent(QContextMenuEvent* event) override { event->accept(); }

    /* The core sees every key of the client (and its frame's accelerators
       through it); none goes on to the frame a second time. */
    void keyPressEvent(QKeyEvent* event) override
    {
        USHORT fs, key;
        if (QtTranslateKey(event, &fs, &key))
            PmInputKey(hwnd_, fs, key);
        event->accept();
    }

private:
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
    if ((rec->fcf & FCF_ICON) && rec->icon)
        frame->setWindowIcon(QIcon(QtIconPixmap(rec->icon)));
    if (QWidget* client = QtWidgetOf(rec->client))
        AttachClient(frame, client);
    else
        frame->setCentralWidget(new QWidget(frame));
    QtPlaceWidget(frame, rec);
    return frame;
}

QWidget* QtCreateClient(const PmWindow* rec)
{
    ClientWidget* client = new ClientWidget(rec->hwnd);
    if (QWidget* frame = QtWidgetOf(rec->frame))
        AttachClient(frame, client);
    return client;
}
