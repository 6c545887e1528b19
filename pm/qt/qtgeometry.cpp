// SPDX-License-Identifier: GPL-3.0-or-later
// Screen, decorations and placement: the core counts in pels from the
// bottom-left corner of the screen or of a dialog, Qt from the top-left
// corner, so every rectangle is turned over here and nowhere else.
#include <algorithm>

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>

#include "pm/qt/qtbackend.h"

/* Before any titled window has been shown the window manager's frame is
   unknown; these are the usual title bar and border of a desktop. */
static const QMargins EstimatedManagerMargins(1, 24, 1, 1);

/* Windows without a title bar are drawn without decorations and paint a
   border of their own this wide, when their flags ask for a border. */
static const int PaintedBorder = 1;

static QRect ScreenArea(void)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

bool QtPlatformHasScreen(void)
{
    const QString name = QGuiApplication::platformName();
    return name != QLatin1String("offscreen") && name != QLatin1String("minimal");
}

static int MenuBarHeight(void)
{
    static int height = 0;
    if (height == 0) {
        QMenuBar bar;
        bar.addMenu(QStringLiteral("File"));
        height = bar.sizeHint().height();
    }
    return height;
}

void QtGetScreenSize(SIZEL* size)
{
    const QRect area = ScreenArea();
    size->cx = area.width();
    size->cy = area.height();
}

/* The part of a top-level window's borders that the window manager draws
   (outside the Qt widget); zero for windows we draw without decorations. */
static QMargins ManagerMargins(ULONG fcf)
{
    if (!(fcf & FCF_TITLEBAR) || !QtPlatformHasScreen())
        return QMargins();
    return qtMarginsMeasured ? qtMeasuredMargins : EstimatedManagerMargins;
}

void QtGetFrameBorders(ULONG fcf, RECTL* borders)
{
    QMargins m = ManagerMargins(fcf);
    if (!(fcf & FCF_TITLEBAR) && (fcf & (FCF_BORDER | FCF_DLGBORDER | FCF_SIZEBORDER)))
        m = QMargins(PaintedBorder, PaintedBorder, PaintedBorder, PaintedBorder);
    if (fcf & FCF_MENU)
        m.setTop(m.top() + MenuBarHeight());
    borders->xLeft = m.left();
    borders->yBottom = m.bottom();
    borders->xRight = m.right();
    borders->yTop = m.top();
}

void QtGetCharMetrics(LONG* cxAveChar, LONG* cyChar)
{
    const QFontMetrics metrics(QApplication::font());
    *cxAveChar = metrics.averageCharWidth();
    *cyChar = metrics.height();
}

/* The top-left corner nearest at of a window of size inside area. */
static QPoint KeptInside(QPoint at, QSize size, const QRect& area)
{
    return QPoint(
        std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())),
        std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
}

/* A dialog opens centred over the window it belongs to (its template's
   place is a corner of a small screen of its time, often off the window),
   and within the screen. Without an owner it keeps its template's place. */
static void CentreOnOwner(const PmWindow* rec, QSize size, const QRect& area, QPoint* topLeft)
{
    QWidget* owner = QtWidgetOf(rec->owner);
    if (!owner)
        return;
    const QRect over = owner->window()->frameGeometry();
    *topLeft = KeptInside(over.center() - QPoint(size.width() / 2, size.height() / 2), size, area);
}

void QtPlaceWidget(QWidget* widget, const PmWindow* rec)
{
    const RECTL& r = rec->rect;
    int cx = r.xRight - r.xLeft;
    int cy = r.yTop - r.yBottom;

    if (widget->isWindow()) {
        /* A frame's rectangle holds the window manager's decorations, which
           the core counted through GetFrameBorders. A dialog's rectangle is
           the area its controls are laid out in, so its title bar, when it
           has one, lies above it and no control is ever hidden under it. */
        const QMargins m = rec->kind == PMWK_FRAME ? ManagerMargins(rec->fcf) : QMargins();
        const QRect area = ScreenArea();
        const QSize design(std::max(1, cx - m.left() - m.right()),
                           std::max(1, cy - m.top() - m.bottom()));
        QSize inner = design;
        QPoint topLeft(area.x() + r.xLeft, area.y() + area.height() - r.yTop);
        if (rec->fcf & FCF_SIZEBORDER) {
            if (rec->kind == PMWK_FRAME) {
                /* A frame grown for its page stays centred where the core
                   put it, inside the screen. */
                const int menu = (rec->fcf & FCF_MENU) ? MenuBarHeight() : 0;
                inner = QtFrameInnerSize(design, area, m, menu);
                topLeft = KeptInside(topLeft + QPoint((design.width() - inner.width()) / 2,
                                                      (design.height() - inner.height()) / 2),
                                     inner.grownBy(m), area);
            }
            widget->setMinimumSize(0, 0);
            widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            widget->resize(inner);
        } else {
            widget->setFixedSize(inner);
        }
        if (rec->kind == PMWK_DIALOG)
            CentreOnOwner(rec, inner, area, &topLeft);
        if (rec->kind == PMWK_FRAME)
            widget->move(topLeft); /* a window's position is that of its outer frame */
        else
            widget->setGeometry(QRect(topLeft, inner));
        return;
    }

    const PmWindow* parent = PmQueryWindow(rec->parent);
    if (!parent)
        return;
    const int parentHeight = parent->rect.yTop - parent->rect.yBottom;
    if (cx <= 0 || cy <= 0) {
        cx = widget->sizeHint().width();
        cy = widget->sizeHint().height();
    }
    widget->setGeometry(r.xLeft, parentHeight - (r.yBottom + cy), cx, cy);
}

void QtMeasureMargins(QWidget* window)
{
    if (qtMarginsMeasured || !QtPlatformHasScreen())
        return;
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    const QMargins m(inner.left() - outer.left(), inner.top() - outer.top(),
                     outer.right() - inner.right(), outer.bottom() - inner.bottom());
    if (!m.isNull()) {
        qtMeasuredMargins = m;
        qtMarginsMeasured = true;
    }
}
