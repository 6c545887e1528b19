// SPDX-License-Identifier: GPL-3.0-or-later
// Painting a display list. Page coordinates count up from the bottom row of
// the widget, so a point (x, y) lands on widget row height - 1 - y, and a
// text's baseline likewise.
#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>

#include "pm/qt/qtbackend.h"

namespace {

/* The default font at the size of a character box: the glyph cell (ascent
   plus descent) as high as the box, and a horizontal scale that makes the
   average character as wide as the box. A box of zero keeps the font. */
QFont BoxFont(const SIZEF& box, qreal* xScale)
{
    QFont font = QApplication::font();
    *xScale = 1.0;
    const qreal cy = box.cy / 65536.0;
    const qreal cx = box.cx / 65536.0;
    if (cy < 1.0)
        return font;

    font.setPixelSize((int)std::lround(cy));
    const qreal cell = QFontMetricsF(font).height();
    if (cell > 0)
        font.setPixelSize(std::max(1, (int)std::lround(cy * cy / cell)));
    const qreal average = QFontMetricsF(font).averageCharWidth();
    if (cx >= 1.0 && average > 0)
        *xScale = cx / average;
    return font;
}

void PaintText(QPainter& painter, const PmDisplayItem& item, int height)
{
    qreal xScale;
    const QFont font = BoxFont(item.box, &xScale);
    painter.save();
    painter.setFont(font);
    painter.translate(item.from.x, height - 1 - item.from.y);
    painter.scale(xScale, 1.0);
    painter.drawText(QPointF(0, 0),
                     QString::fromUtf8(item.text.data(), (qsizetype)item.text.size()));
    painter.restore();
}

} // namespace

/* Pure green on white has a contrast of 1.37:1, too little to read; this
   one has 5.6:1, above the 4.5:1 that text needs. The index and every
   other colour stay as the palette has them. */
static const ULONG ReadableGreen = 0x007A00;

QColor QtColorOfIndex(LONG index)
{
    const ULONG rgb = index == CLR_GREEN ? ReadableGreen : GpiQueryRGBColorOfIndex(index);
    return QColor((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

void QtPaintDisplayList(QPainter& painter, const std::vector<PmDisplayItem>& items, int height)
{
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const PmDisplayItem& item : items) {
        const QColor color = QtColorOfIndex(item.color);
        switch (item.op) {
        case PmDisplayItem::FILL:
            painter.fillRect(QRect(item.rect.xLeft, height - item.rect.yTop,
                                   item.rect.xRight - item.rect.xLeft,
                                   item.rect.yTop - item.rect.yBottom),
                             color);
            break;
        case PmDisplayItem::LINE:
            painter.setPen(QPen(color, 0));
            painter.drawLine(QPoint(item.from.x, height - 1 - item.from.y),
                             QPoint(item.to.x, height - 1 - item.to.y));
            break;
        case PmDisplayItem::TEXT:
            painter.setPen(color);
            PaintText(painter, item, height);
            break;
        }
    }
}
