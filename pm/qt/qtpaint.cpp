// SPDX-License-Identifier: GPL-3.0-or-later
// Painting a display list. Page coordinates count pels up from the bottom
// of the page; a client's page is drawn scaled to its widget, keeping its
// proportions, and its texts are laid with fonts fitted to the page: each
// stays between the ruled lines around its baseline and ends before the
// next text on its baseline, and the last text of a baseline that runs past
// the page's right edge ends in "…".
#include <algorithm>
#include <cmath>
#include <map>

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>

#include "pm/qt/qtbackend.h"

namespace {

/* The pels kept clear between a text and a ruled line or the next text. */
const qreal TextClearance = 1.0;
const qreal TextGap = 4.0;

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

QString TextOf(const PmDisplayItem& item)
{
    return QString::fromUtf8(item.text.data(), (qsizetype)item.text.size());
}

/* The room of a text: the ruled lines nearest above and below its
   baseline that run under its start, and the start of the next text on its
   baseline (0 when none). */
struct Room {
    qreal above = 1e9, below = 0, next = 0;
};

Room RoomOf(const std::vector<PmDisplayItem>& items, const PmDisplayItem& text)
{
    Room room;
    for (const PmDisplayItem& item : items) {
        if (item.op == PmDisplayItem::LINE && item.from.y == item.to.y &&
            std::min(item.from.x, item.to.x) <= text.from.x &&
            std::max(item.from.x, item.to.x) > text.from.x) {
            if (item.from.y > text.from.y)
                room.above = std::min(room.above, (qreal)item.from.y);
            else
                room.below = std::max(room.below, (qreal)item.from.y);
        } else if (item.op == PmDisplayItem::TEXT && &item != &text && item.from.y == text.from.y &&
                   item.from.x > text.from.x && !item.text.empty() &&
                   (room.next == 0 || item.from.x < room.next)) {
            room.next = item.from.x;
        }
    }
    return room;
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

QtPageLayout QtLayPage(const PmWindow* rec, QSize widget)
{
    QtPageLayout lay;
    const std::vector<PmDisplayItem>& items = rec->display;
    lay.width = std::max<LONG>(1, rec->rect.xRight - rec->rect.xLeft);
    qreal top = std::max<LONG>(1, rec->rect.yTop - rec->rect.yBottom);

    /* One size for the texts of one character box: the largest at which
       each of them fits its room, never larger than the box asks. */
    std::map<std::pair<FIXED, FIXED>, qreal> shrink;
    for (const PmDisplayItem& item : items) {
        if (item.op != PmDisplayItem::TEXT || item.text.empty())
            continue;
        qreal xScale;
        const QFont font = BoxFont(item.box, &xScale);
        const QFontMetricsF m(font);
        const Room room = RoomOf(items, item);
        qreal f = 1.0;
        if (m.ascent() > 0 && room.above < 1e9)
            f = std::min(f, (room.above - item.from.y - TextClearance) / m.ascent());
        if (m.descent() > 0)
            f = std::min(f, (item.from.y - room.below - TextClearance) / m.descent());
        const qreal wide = m.horizontalAdvance(TextOf(item)) * xScale;
        if (room.next > 0 && wide > 0)
            f = std::min(f, (room.next - item.from.x - TextGap) / wide);
        auto key = std::make_pair(item.box.cx, item.box.cy);
        auto found = shrink.find(key);
        shrink[key] = std::max(0.05, found == shrink.end() ? f : std::min(found->second, f));
    }

    for (const PmDisplayItem& item : items) {
        if (item.op != PmDisplayItem::TEXT)
            continue;
        QtLaidText laid;
        qreal xScale;
        laid.font = BoxFont(item.box, &xScale);
        const qreal f =
            shrink.count({item.box.cx, item.box.cy}) ? shrink[{item.box.cx, item.box.cy}] : 1.0;
        if (f < 1.0)
            laid.font.setPixelSize(std::max(1, (int)std::floor(laid.font.pixelSize() * f)));
        laid.xScale = xScale;
        laid.item = &item;
        laid.shown = TextOf(item);
        top = std::max(top, item.from.y + QFontMetricsF(laid.font).ascent() + TextClearance);
        lay.texts.push_back(laid);
    }
    for (const PmDisplayItem& item : items)
        if (item.op == PmDisplayItem::LINE)
            top = std::max(top, (qreal)std::max(item.from.y, item.to.y) + 1);
    lay.height = top;
    lay.scale = std::min(widget.width() / (qreal)lay.width, widget.height() / lay.height);
    if (lay.scale <= 0)
        lay.scale = 1.0;
    lay.widgetHeight = widget.height();
    lay.right = std::max<qreal>(lay.width, widget.width() / lay.scale);

    /* The last text of a baseline ends at the widget's right edge. */
    for (QtLaidText& t : lay.texts) {
        if (RoomOf(items, *t.item).next != 0)
            continue;
        const qreal wide = (lay.right - t.item->from.x - TextClearance) / t.xScale;
        t.shown =
            QFontMetricsF(t.font).elidedText(t.shown, Qt::ElideRight, std::max<qreal>(0, wide));
    }
    return lay;
}

QPointF QtPageToWidget(const QtPageLayout& lay, qreal x, qreal y)
{
    return QPointF(x * lay.scale, lay.widgetHeight - 1 - y * lay.scale);
}

QPointF QtWidgetToPage(const QtPageLayout& lay, QPointF at)
{
    return QPointF(at.x() / lay.scale, (lay.widgetHeight - 1 - at.y()) / lay.scale);
}

QRect QtPageRowRect(const QtPageLayout& lay, const PmPageRow& row, int width)
{
    const QPointF top = QtPageToWidget(lay, 0, row.yTop - 1);
    const QPointF bottom = QtPageToWidget(lay, 0, row.yBottom);
    return QRect(QPoint(0, (int)std::ceil(top.y())),
                 QPoint(width - 1, (int)std::floor(bottom.y())));
}

void QtPaintPage(QPainter& painter, const PmWindow* rec, QSize widget)
{
    const QtPageLayout lay = QtLayPage(rec, widget);
    /* What reaches the page's right edge runs on to the widget's. */
    auto reach = [&](LONG x) { return x >= lay.width ? lay.right : (qreal)x; };
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.save();
    painter.translate(0, lay.widgetHeight - 1);
    painter.scale(lay.scale, lay.scale);
    for (const PmDisplayItem& item : rec->display) {
        const QColor color = QtColorOfIndex(item.color);
        switch (item.op) {
        case PmDisplayItem::FILL:
            painter.fillRect(QRectF(QPointF(item.rect.xLeft, -(item.rect.yTop - 1)),
                                    QPointF(reach(item.rect.xRight), -(item.rect.yBottom - 1))),
                             color);
            break;
        case PmDisplayItem::LINE:
            painter.setPen(QPen(color, 0));
            painter.drawLine(QPointF(item.from.x, -item.from.y),
                             QPointF(reach(item.to.x), -item.to.y));
            break;
        case PmDisplayItem::TEXT:
            break;
        }
    }
    for (const QtLaidText& t : lay.texts) {
        painter.save();
        painter.setPen(QtColorOfIndex(t.item->color));
        painter.setFont(t.font);
        painter.translate(t.item->from.x, -t.item->from.y);
        painter.scale(t.xScale, 1.0);
        painter.drawText(QPointF(0, 0), t.shown);
        painter.restore();
    }
    painter.restore();
}
