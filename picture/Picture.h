#pragma once

#include <QImage>
#include <QPainter>
#include <QString>

#include <optional>

namespace murivo {

// The kinds of picture Murivo loads; only a bitmap can be picked from.
enum class PictureKind { Bitmap, Icon, Metafile, EnhancedMetafile, Jpeg, Gif, AnimatedCursor, Png };

// One loaded picture: its kind and its image at the picture's natural size.
// Bitmaps keep the pixel format they were read with; the other kinds are drawn from their image.
class Picture {
public:
    Picture() = default;
    Picture(PictureKind kind, QImage image);

    // A white 24-bit bitmap of the given size.
    static Picture whiteBitmap(QSize size);

    bool isEmpty() const { return !m_kind.has_value(); }
    bool isBitmap() const { return m_kind == PictureKind::Bitmap; }
    std::optional<PictureKind> kind() const { return m_kind; }
    int width() const { return m_image.width(); }
    int height() const { return m_image.height(); }
    QSize size() const { return m_image.size(); }
    const QImage& image() const { return m_image; }

    // Draws the picture at its natural size with its top-left corner at the point.
    void draw(QPainter& painter, QPoint topLeft) const;

private:
    std::optional<PictureKind> m_kind;
    QImage m_image;
};

} // namespace murivo
