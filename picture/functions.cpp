#include "picture/functions.h"

#include "failure/Failure.h"

#include <QFileInfo>

#include <new>

namespace murivo {

QImage makeWorkingCopy(const Picture& picture) {
    if (picture.isEmpty()) {
        throw Failure(QStringLiteral("There is no picture to draw: load a picture first"));
    }
    checkPictureSize(picture.width(), picture.height());
    if (picture.width() == 0 || picture.height() == 0) {
        return {}; // nothing to draw on: no rows, no columns
    }
    if (picture.image().format() == QImage::Format_RGB888) {
        // 24 bits, nothing transparent: drawn on white it is itself. Nothing writes to a working copy, so
        // the picture's own pixels serve.
        return picture.image();
    }
    const auto notEnoughMemory = [&] {
        return Failure(QStringLiteral("Not enough memory for a %1 x %2 working copy of the picture")
                           .arg(picture.width())
                           .arg(picture.height()));
    };
    try {
        QImage copy(picture.size(), QImage::Format_RGB888);
        if (copy.isNull()) {
            throw notEnoughMemory();
        }
        copy.fill(Qt::white);
        QPainter painter(&copy);
        picture.draw(painter, QPoint(0, 0));
        painter.end();
        return copy;
    } catch (const std::bad_alloc&) {
        throw notEnoughMemory(); // drawing the picture may need memory of its own
    }
}

QImage SharedWorkingCopy::of(const Picture& picture) {
    const qint64 key = picture.image().cacheKey();
    if (m_made && key == m_madeFrom) {
        return m_copy;
    }
    release(); // a run still holding the old copy keeps it; this one no longer does
    // If this throws, m_made is still false from release(), so the next call tries again.
    m_copy = makeWorkingCopy(picture);
    m_madeFrom = key;
    m_made = true;
    return m_copy;
}

void SharedWorkingCopy::release() {
    m_copy = QImage();
    m_made = false;
}

QImage& InvertBitmap(QImage& bitmap) {
    if (bitmap.isNull()) {
        return bitmap; // an empty bitmap has no bytes to change
    }
    if (bitmap.format() != QImage::Format_RGB888) {
        bitmap.convertTo(QImage::Format_RGB888);
    }
    const qsizetype colourBytes = qsizetype(bitmap.width()) * 3;
    for (int row = 0; row < bitmap.height(); ++row) {
        // scanLine() detaches shared pixels first, so other QImages that share them keep their
        // colours.
        uchar* line = bitmap.scanLine(row);
        for (qsizetype i = 0; i < colourBytes; ++i) {
            // A byte of 200 becomes 55, and a second inversion gives 200 again.
            line[i] = uchar(255 - line[i]);
        }
    }
    return bitmap;
}

quint32 pickColour(const Picture& shown, QPoint at) {
    if (!shown.isBitmap()) {
        throw Failure(QStringLiteral("Can only modify an image if it contains a bitmap"));
    }
    const QImage& bitmap = shown.image();
    if (!bitmap.valid(at)) {
        // No pixel gives this value, since colourIndex() leaves the top byte zero.
        return 0xFFFFFFFFu;
    }
    return colourIndex(bitmap.pixel(at));
}

quint32 colourIndex(QRgb rgb) {
    // Red 1, green 2 and blue 3 give 1 + 512 + 196608 = 197121, or 0x030201.
    return quint32(qRed(rgb)) | (quint32(qGreen(rgb)) << 8) | (quint32(qBlue(rgb)) << 16);
}

} // namespace murivo
