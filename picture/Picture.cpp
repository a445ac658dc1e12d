#include "picture/Picture.h"

#include <QColor>

namespace murivo {

QString kindName(PictureKind kind) {
    switch (kind) {
    case PictureKind::Bitmap:
        return QStringLiteral("bitmap");
    case PictureKind::Icon:
        return QStringLiteral("icon");
    case PictureKind::Metafile:
        return QStringLiteral("metafile");
    case PictureKind::EnhancedMetafile:
        return QStringLiteral("enhanced metafile");
    case PictureKind::Jpeg:
        return QStringLiteral("JPEG picture");
    case PictureKind::Gif:
        return QStringLiteral("GIF picture");
    case PictureKind::AnimatedCursor:
        return QStringLiteral("animated cursor");
    case PictureKind::Png:
        return QStringLiteral("PNG picture");
    }
    return QStringLiteral("picture");
}

Picture::Picture(PictureKind kind, QImage image)
    : m_kind(kind)
    , m_image(std::move(image)) {}

Picture Picture::whiteBitmap(QSize size) {
    QImage image(size, QImage::Format_RGB888);
    image.fill(Qt::white);
    return Picture(PictureKind::Bitmap, image);
}

QImage& Picture::bitmap() {
    Q_ASSERT(isBitmap());
    return m_image;
}

void Picture::draw(QPainter& painter, QPoint topLeft) const {
    if (!m_image.isNull()) {
        painter.drawImage(topLeft, m_image);
    }
}

} // namespace murivo
