#pragma once

#include "picture/Picture.h"

#include <QWidget>

namespace murivo {

// Shows a copy of the loaded picture at its natural size from its top-left corner, so that a point
// (X, Y) of the area is pixel (X, Y) of the picture. It takes the picture's size only when auto-size
// is switched on anew; a new picture alone only repaints it.
class PictureArea : public QWidget {
    Q_OBJECT
public:
    explicit PictureArea(QWidget* parent = nullptr);

    // The picture the area shows.
    const Picture& picture() const { return m_picture; }
    // Shows a copy of the picture and repaints; the area keeps its size.
    void setPicture(const Picture& picture);

    // Switching auto-size on makes the area as large as the picture it shows (0 x 0 for none).
    void setAutoSize(bool on);

    // A picture larger than the area is scaled down to fit, keeping its proportions.
    void setProportional(bool on);

signals:
    // A mouse button was pressed over the area; x and y are area coordinates.
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    Picture m_picture;
    bool m_autoSize = false;
    bool m_proportional = false;
};

} // namespace murivo
