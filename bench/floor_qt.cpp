// SPDX-License-Identifier: GPL-3.0-or-later
// The floor of the planner's start-up: the least a Qt 6 Widgets program
// with a menu bar and one painted widget does before its first paint, and
// nothing after it.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QWidget>

namespace {

/* Thirteen ruled lines and a heading, as little as a page needs. */
class Page : public QWidget {
public:
    bool painted = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        for (int row = 1; row <= 13; row++) {
            painter.drawLine(0, height() - 20 * row, width(), height() - 20 * row);
        }
        painter.drawText(100, height() - 270, QStringLiteral("Monday, January 2, 1995"));
        painted = true;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("&Quit"));
    Page* page = new Page;
    window.setCentralWidget(page);
    window.resize(512, 500);
    window.show();
    while (!page->painted) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return 0;
}
