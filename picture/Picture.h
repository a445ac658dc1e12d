#pragma once

#include <QImage>
#include <QPainter>
#include <QString>

#include <optional>

namespace murivo {

// The kinds of picture Murivo loads; only a bitmap can be picked from.
enum class PictureKind { Bitmap, Icon, Metafile, EnhancedMetafile, Jpeg, Gif, AnimatedCursor, Png };

// One loaded picture: its kind and its image at the picture's natural size.
// Bitmaps keep the pixel format they were read with, unless told to keep it in 24 bits; the other kinds
// are drawn from their image.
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

    // Keeps an image without transparency in 24 bits a pixel, as a run's working copy is (every colour
    // stays as it is): the working copy can then be the picture itself instead of a second one. Done in
    // place where the image is 32 bits and nothing else holds it; left as it is when memory runs short.
    void keepOpaqueIn24Bits();

private:
    std::optional<PictureKind> m_kind;
    QImage m_image;
};

} // namespace murivo
