#pragma once

#include "picture/Picture.h"

#include <QWidget>

namespace murivo {

// Shows a copy of the loaded picture at its natural size from its top-left corner: one picture pixel on
// each pixel of the screen, whatever the desktop's scale, so that screen pixel (X, Y) of the area,
// counted from its top-left corner, is pixel (X, Y) of the picture. It takes the picture's size only when
// auto-size is switched on anew; a new picture alone only repaints it.
class PictureArea : public QWidget {
    Q_OBJECT
public:
    explicit PictureArea(QWidget* parent = nullptr);

    // The picture the area shows.
    const Picture& picture() const { return m_picture; }
    // Shows a copy of the picture and repaints; the area keeps its size.
    void setPicture(const Picture& picture);

    // Switching auto-size on makes the area as large as the picture it shows (0 x 0 for none), in
    // screen pixels; it stays so when its window goes to a screen of another scale.
    void setAutoSize(bool on);

    // A picture larger than the area is scaled down to fit, keeping its proportions.
    void setProportional(bool on);

    // The area's size in screen pixels: its size times the desktop's scale.
    QSize pixelSize() const;

    // The widget size that covers a number of screen pixels at a scale: every pixel, so that the pointer
    // over each of them is over the area, and at most a unit more.
    static QSize sizeCovering(QSize pixels, qreal scale);

signals:
    // A mouse button was pressed over the area; x and y are the screen pixel under the pointer, counted
    // from the area's top-left corner.
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    Picture m_picture;
    bool m_autoSize = false;
    bool m_proportional = false;
    // The screen pixels and the scale auto-size last sized the area for; invalid before it first did.
    QSize m_sizedTo;
    qreal m_sizedAt = 1;
};

} // namespace murivo
