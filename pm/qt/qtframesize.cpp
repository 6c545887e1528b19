// SPDX-License-Identifier: GPL-3.0-or-later
// The size of a frame that the person can resize. The core lays its page
// out in pels, thirteen rows of DesignRowHeight under a heading, and the
// page is drawn scaled to the frame, smaller where the frame is lower than
// the page. A desktop with a large font or a high scale has fewer logical
// pels on its screen, so the core's share of the screen can hold the page
// only shrunk below the font's line: the frame is made tall enough for
// rows at least as tall as the font's line and the page's own rows.
#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QFontMetrics>

#include "pm/qt/qtbackend.h"

/* The height of a row of the core's page, and the rows' heights that the
   page takes: thirteen rows and a heading of about three. */
static const int DesignRowHeight = 20;
static const int PageLines = 16;

static QSize Room(const QRect& area, const QMargins& frame)
{
    return QSize(std::max(1, area.width() - frame.left() - frame.right()),
                 std::max(1, area.height() - frame.top() - frame.bottom()));
}

QSize QtFrameInnerSize(QSize design, const QRect& area, const QMargins& frame, int menuHeight)
{
    const int line = QFontMetrics(QApplication::font()).height();
    const int height = menuHeight + PageLines * std::max(line, DesignRowHeight);
    if (height <= design.height())
        return design;
    const QSize room = Room(area, frame);
    const int width = (int)std::ceil((qreal)design.width() * height / design.height());
    return QSize(std::min(room.width(), width), std::min(room.height(), height));
}
