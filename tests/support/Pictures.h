/*
 * Turns rows of letters into small pictures, one pixel per character, so that a test can spell out
 * its bitmap in the source.
 */
#pragma once

#include "picture/Picture.h"

#include <QImage>
#include <QStringList>

namespace murivo::test {

// A bitmap drawn in letters: R red, G green, B blue, K black, C cyan, anything else white.
inline QImage imageOf(const QStringList& rows, QImage::Format format = QImage::Format_RGB888) {
    // The first row sets the width: {"RG", "BK"} gives 2 by 2 pixels. Later rows must be at least
    // as long, as each is read up to that width; letters beyond it are ignored. No rows give a
    // null image.
    const int width = rows.isEmpty() ? 0 : int(rows.first().size());
    QImage image(width, int(rows.size()), format);
    image.fill(Qt::white);
    for (int y = 0; y < rows.size(); ++y) {
        for (int x = 0; x < width; ++x) {
            const QChar c = rows[y][x];
            const QColor colour = c == 'R'   ? QColor(255, 0, 0)
                                  : c == 'G' ? QColor(0, 255, 0)
                                  : c == 'B' ? QColor(0, 0, 255)
                                  : c == 'K' ? QColor(0, 0, 0)
                                  : c == 'C' ? QColor(0, 255, 255)
                                             : QColor(255, 255, 255);
            image.setPixelColor(x, y, colour);
        }
    }
    return image;
}

inline Picture bitmapOf(const QStringList& rows) {
    return Picture(PictureKind::Bitmap, imageOf(rows));
}

} // namespace murivo::test
