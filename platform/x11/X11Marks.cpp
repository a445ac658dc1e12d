#include "platform/x11/X11Marks.h"

#include "platform/x11/X11PreviewWindow.h"

#include <QPainter>

#include <algorithm>

namespace murivo::platform::x11 {

X11Marks::X11Marks(xcb_connection_t* connection, xcb_window_t root)
    : m_connection(connection)
    , m_root(root)
    , m_input(connection, root) {
    setObjectName(QStringLiteral("LandingPreview"));
    setFlags(overlayFlags());
    m_expiry.setSingleShot(true);
    m_expiry.setTimerType(Qt::PreciseTimer); // a coarse timer may end up to a twentieth early
    connect(&m_expiry, &QTimer::timeout, this, &X11Marks::dismiss);
    connect(&m_input, &X11InputWatch::pressed, this, &X11Marks::dismiss);
}

void X11Marks::dismiss() {
    m_expiry.stop();
    m_input.stop();
    hide();
    m_snapshot = QImage();
}

void X11Marks::show(const std::vector<Span>& spans, const QColor& colour, int ms) {
    dismiss();
    if (spans.empty()) {
        return; // an empty shape would show the whole window
    }
    QRect bounds;
    for (const Span& span : spans) {
        bounds |= QRect(span.x, span.y, span.length, 1);
    }
    m_colour = colour;
    // The window's own pixels are the screen's: the marks are shaped and drawn in them, whatever the scale.
    const QRect covered = placeOver(*this, m_connection, bounds);
    if (spans.size() <= maxShapedSpans) {
        // The spans come row by row, left to right, apart from each other: the banded order a shape keeps.
        std::vector<xcb_rectangle_t> rects;
        rects.reserve(spans.size());
        for (const Span& span : spans) {
            rects.push_back({std::int16_t(span.x - covered.x()), std::int16_t(span.y - covered.y()),
                             std::uint16_t(span.length), 1});
        }
        shapeWindow(m_connection, *this, &rects);
    } else {
        // The screen below as it is now (this window is not shown yet), the marks drawn into it.
        m_snapshot = grabScreen(m_connection, m_root, covered);
        if (m_snapshot.size() != covered.size()) {
            m_snapshot = QImage(covered.size(), QImage::Format_RGB32); // a screen that cannot be read
            m_snapshot.fill(Qt::white);
        }
        const QRgb rgb = colour.rgb();
        for (const Span& span : spans) {
            auto* line = reinterpret_cast<QRgb*>(m_snapshot.scanLine(span.y - covered.y()));
            std::fill_n(line + (span.x - covered.x()), span.length, rgb);
        }
        shapeWindow(m_connection, *this, nullptr);
    }
    QRasterWindow::show();
    raise();
    update();
    m_input.start();
    m_expiry.start(ms);
}

void X11Marks::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    if (m_snapshot.isNull()) {
        painter.fillRect(QRect(QPoint(0, 0), size()), m_colour); // the shape cuts the marks out of it
    } else {
        drawInWindowPixels(painter);
        painter.drawImage(QPoint(0, 0), m_snapshot);
    }
}

} // namespace murivo::platform::x11
