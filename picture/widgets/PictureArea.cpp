/*
 * Paints a stored picture from the widget's top-left corner, at natural size or shrunk to fit. The
 * setters keep what they are given, and paintEvent() reads it when Qt delivers the paint. Mouse
 * presses go out as a signal in area coordinates, with no conversion for shrinking.
 */
#include "picture/widgets/PictureArea.h"

#include <QMouseEvent>
#include <QPainter>

namespace murivo {

PictureArea::PictureArea(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void PictureArea::setPicture(const Picture& picture) {
    m_picture = picture;
    update();
}

void PictureArea::setAutoSize(bool on) {
    const bool switchedOn = on && !m_autoSize;
    m_autoSize = on;
    if (switchedOn) {
        resize(m_picture.isEmpty() ? QSize(0, 0) : m_picture.size());
    }
}

void PictureArea::setProportional(bool on) {
    m_proportional = on;
    update();
}

void PictureArea::paintEvent(QPaintEvent* /*event*/) {
    if (m_picture.isEmpty() || m_picture.width() == 0 || m_picture.height() == 0) {
        return;
    }
    QPainter painter(this);
    const QSize natural = m_picture.size();
    // Only ever shrinks: a 400 x 200 picture in a 100 x 100 area is drawn 100 x 50, and one that
    // fits is drawn unscaled below.
    if (m_proportional && (natural.width() > width() || natural.height() > height())) {
        const QSize fitted = natural.scaled(size(), Qt::KeepAspectRatio);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(0, 0), fitted), m_picture.image());
        return;
    }
    m_picture.draw(painter, QPoint(0, 0));
}

void PictureArea::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    emit mouseDown(event->button(), event->modifiers(), at.x(), at.y());
}

} // namespace murivo
