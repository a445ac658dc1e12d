#include "picture/widgets/PictureArea.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace murivo {

namespace {

// The pixel of the window's surface nearest to a point given in its pixels: where a corner is drawn.
QPoint nearestPixel(QPointF device) {
    return QPoint(int(std::lround(device.x())), int(std::lround(device.y())));
}

// The pixel of the window's surface that a point given in its pixels lies in. The pointer is on a whole
// pixel; its position comes back from the widget's units a hair away from it.
QPoint pixelAt(QPointF device) {
    constexpr double hair = 1e-6;
    return QPoint(int(std::floor(device.x() + hair)), int(std::floor(device.y() + hair)));
}

} // namespace

PictureArea::PictureArea(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void PictureArea::setPicture(const Picture& picture) {
    m_picture = picture;
    update();
}

QSize PictureArea::sizeCovering(QSize pixels, qreal scale) {
    const auto units = [scale](int count) {
        if (count <= 0) {
            return 0;
        }
        // Every pixel (a hair below the whole number, so that 5 pixels at 1.25 take 4 units, not 5), and
        // the unit the pointer over the last of them is rounded to when Qt finds the widget under it.
        const int covering = int(std::ceil(count / scale - 1e-9));
        const int reaching = int(std::lround((count - 1) / scale)) + 1;
        return std::max(covering, reaching);
    };
    return QSize(units(pixels.width()), units(pixels.height()));
}

void PictureArea::setAutoSize(bool on) {
    const bool switchedOn = on && !m_autoSize;
    m_autoSize = on;
    if (switchedOn) {
        m_sizedTo = m_picture.isEmpty() ? QSize(0, 0) : m_picture.size();
        m_sizedAt = devicePixelRatioF();
        resize(sizeCovering(m_sizedTo, m_sizedAt));
    }
}

bool PictureArea::event(QEvent* event) {
    // The window went to a screen of another scale: an area as large as its picture stays so, in screen
    // pixels, unless something else has sized it since.
    if (event->type() == QEvent::ScreenChangeInternal && m_sizedTo.isValid()) {
        const qreal scale = devicePixelRatioF();
        if (scale != m_sizedAt && size() == sizeCovering(m_sizedTo, m_sizedAt)) {
            m_sizedAt = scale;
            resize(sizeCovering(m_sizedTo, scale));
        }
    }
    return QWidget::event(event);
}

void PictureArea::setProportional(bool on) {
    m_proportional = on;
    update();
}

QSize PictureArea::pixelSize() const {
    return (QSizeF(size()) * devicePixelRatioF()).toSize();
}

void PictureArea::paintEvent(QPaintEvent* /*event*/) {
    if (m_picture.isEmpty() || m_picture.width() == 0 || m_picture.height() == 0) {
        return;
    }
    QPainter painter(this);
    // Drawn in the surface's own pixels, from the pixel the area's corner lies on: a scaled desktop
    // neither enlarges the picture nor spreads its pixels over uneven cells.
    const QTransform toDevice = painter.deviceTransform();
    const QPoint corner = nearestPixel(toDevice.map(QPointF(0, 0)));
    painter.setWorldTransform(QTransform::fromTranslate(corner.x(), corner.y()) * toDevice.inverted());
    const QSize natural = m_picture.size();
    const QSize room = pixelSize();
    if (m_proportional && (natural.width() > room.width() || natural.height() > room.height())) {
        const QSize fitted = natural.scaled(room, Qt::KeepAspectRatio);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(0, 0), fitted), m_picture.image());
        return;
    }
    m_picture.draw(painter, QPoint(0, 0));
}

void PictureArea::mousePressEvent(QMouseEvent* event) {
    // The pointer's pixel on the window's surface, less the pixel the area's corner is drawn on. Only
    // the position in the window keeps the fraction of a widget unit that a scaled desktop gives it; an
    // event sent to the area itself (not through its window) has none, and gives the area's position there.
    const qreal scale = devicePixelRatioF();
    const QPointF corner(mapTo(window(), QPoint(0, 0)));
    QPointF inWindow = event->scenePosition();
    const QPointF apart = inWindow - (corner + event->position());
    if (std::abs(apart.x()) >= 1 || std::abs(apart.y()) >= 1) {
        inWindow = corner + event->position();
    }
    const QPoint at = pixelAt(inWindow * scale) - nearestPixel(corner * scale);
    emit mouseDown(event->button(), event->modifiers(), at.x(), at.y());
}

} // namespace murivo
