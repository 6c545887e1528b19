// SPDX-License-Identifier: GPL-3.0-or-later
// The help window: one per help instance, showing the panel the core
// chose. Links between panels are anchors "panel:N"; following one is
// reported to the core, which shows the next panel through ShowHelp. Esc
// closes the window, as in the terminal.
#include <QKeyEvent>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "pm/qt/qtbackend.h"

namespace {

const QSize HelpWindowSize(480, 360);
const QLatin1String LinkScheme("panel");

// Takes a plain Esc before the watched widget sees it; Esc with a modifier passes through. One
// filter serves both the window and its browser, because a key press goes first to whichever has
// the focus. The window is its parent, so the filter lives as long as the pointer it keeps.
class EscCloses : public QObject {
public:
    explicit EscCloses(QWidget* window) : QObject(window), window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
            static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
            // Hiding keeps the widget, so the entry in qtHelpWindows stays good for the next
            // panel.
            window_->hide();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* window_;
};

QString PanelHtml(const PmHelpView* view)
{
    QString html =
        QStringLiteral("<h2>%1</h2>").arg(QString::fromUtf8(view->title.c_str()).toHtmlEscaped());
    for (const std::vector<PmHelpRun>& paragraph : view->paragraphs) {
        html += QLatin1String("<p>");
        for (const PmHelpRun& run : paragraph) {
            const QString text = QString::fromUtf8(run.text.c_str()).toHtmlEscaped();
            // A contents link wins over a panel number and becomes "panel:0"; a run with link 7
            // becomes "panel:7", and one with neither stays plain text. The text is put in last,
            // so a "%1" inside it is not taken for a placeholder.
            if (run.link || run.contentsLink)
                html += QStringLiteral("<a href=\"%1:%2\">%3</a>")
                            .arg(LinkScheme)
                            .arg(run.contentsLink ? 0 : run.link)
                            .arg(text);
            else
                html += text;
        }
        html += QLatin1String("</p>");
    }
    return html;
}

QTextBrowser* HelpWindowFor(HWND helpInstance)
{
    // The lookup adds a null entry for a new instance, which is filled once the window is built.
    QWidget* window = qtHelpWindows[helpInstance];
    if (!window) {
        window = new QWidget(nullptr, Qt::Window);
        QTextBrowser* browser = new QTextBrowser(window);
        // Otherwise the browser would try to load "panel:7" as a document itself.
        browser->setOpenLinks(false);
        QObject::connect(browser, &QTextBrowser::anchorClicked, browser,
                         [helpInstance](const QUrl& url) {
                             // "panel:7" splits into the scheme "panel" and the path "7"; links of
                             // other schemes are ignored.
                             if (url.scheme() == LinkScheme)
                                 PmInputHelpLink(helpInstance, (USHORT)url.path().toUInt());
                         });
        EscCloses* esc = new EscCloses(window);
        window->installEventFilter(esc);
        browser->installEventFilter(esc);
        QVBoxLayout* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(browser);
        window->resize(HelpWindowSize);
        qtHelpWindows[helpInstance] = window;
    }
    return window->findChild<QTextBrowser*>();
}

} // namespace

void QtShowHelp(HWND helpInstance, const PmHelpView* view)
{
    QTextBrowser* browser = HelpWindowFor(helpInstance);
    browser->setHtml(PanelHtml(view));
    QWidget* window = browser->window();
    window->setWindowTitle(QString::fromUtf8(view->windowTitle.c_str()));
    QtShowTopLevel(window);
}

void QtHideHelp(HWND helpInstance)
{
    // Uses find, as indexing would add an entry for an instance that never showed help.
    auto it = qtHelpWindows.find(helpInstance);
    if (it != qtHelpWindows.end() && it->second)
        it->second->hide();
}
