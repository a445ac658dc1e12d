#include "picture/Picture.h"

#include <QColor>

namespace murivo {

Picture::Picture(PictureKind kind, QImage image)
    : m_kind(kind)
    , m_image(std::move(image)) {}

Picture Picture::whiteBitmap(QSize size) {
    QImage image(size, QImage::Format_RGB888);
    image.fill(Qt::white);
    return Picture(PictureKind::Bitmap, image);
}

void Picture::draw(QPainter& painter, QPoint topLeft) const {
    if (!m_image.isNull()) {
        painter.drawImage(topLeft, m_image);
    }
}

void Picture::keepOpaqueIn24Bits() {
    if (m_image.isNull() || m_image.hasAlphaChannel() || m_image.format() == QImage::Format_RGB888) {
        return;
    }
    if (m_image.format() == QImage::Format_RGB32 && m_image.isDetached()) {
        // Each pixel's three bytes moved down within the same memory, which then shrinks: nothing to run
        // short of.
        m_image.convertTo(QImage::Format_RGB888);
        return;
    }
    QImage converted = m_image.convertToFormat(QImage::Format_RGB888);
    if (!converted.isNull()) {
        m_image = std::move(converted);
    }
}

} // namespace murivo
