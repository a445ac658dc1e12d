/*
 * Pairs a decoded image with its kind and paints it at a given point; a default-constructed
 * picture holds a null image and paints nothing.
 */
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

} // namespace murivo
