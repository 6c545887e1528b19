// SPDX-License-Identifier: GPL-3.0-or-later
// Icons: 4 bits a pel into a 16-colour palette, with a one-bit mask whose
// set bits are transparent; both run in rows from the top.
#include <QImage>
#include <QPixmap>

#include "pm/qt/qtbackend.h"

QPixmap QtIconPixmap(const ICONTEMPLATE* icon)
{
    if (!icon || !icon->pels || icon->cx == 0 || icon->cy == 0)
        return QPixmap();
    QImage image(icon->cx, icon->cy, QImage::Format_ARGB32);
    for (int y = 0; y < icon->cy; y++) {
        for (int x = 0; x < icon->cx; x++) {
            const size_t i = (size_t)y * icon->cx + x;
            const int index = (icon->pels[i / 2] >> (i % 2 ? 0 : 4)) & 0x0f;
            const bool transparent = icon->mask && ((icon->mask[i / 8] >> (7 - i % 8)) & 1);
            image.setPixel(x, y, transparent ? 0u : (0xff000000u | icon->palette[index]));
        }
    }
    return QPixmap::fromImage(image);
}
