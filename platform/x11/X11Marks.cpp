#include "platform/x11/X11Marks.h"

#include "platform/x11/X11PreviewWindow.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QScreen>

namespace murivo::platform::x11 {

X11Marks::X11Marks(xcb_connection_t* connection, xcb_window_t root)
    : m_input(connection, root) {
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
    if (spans.size() <= maxShapedSpans) {
        // The spans come row by row, left to right, apart from each other: the banded order a region keeps.
        std::vector<QRect> rects;
        rects.reserve(spans.size());
        for (const Span& span : spans) {
            rects.emplace_back(span.x - bounds.x(), span.y - bounds.y(), span.length, 1);
        }
        QRegion shape;
        shape.setRects(rects.data(), int(rects.size()));
        setMask(shape);
    } else {
        // The screen below as it is now (this window is not shown yet), the marks drawn into it.
        QScreen* shown = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
        const qreal ratio = shown != nullptr ? shown->devicePixelRatio() : 1.0;
        const QRect logical(QPoint(int(bounds.x() / ratio), int(bounds.y() / ratio)), bounds.size() / ratio);
        m_snapshot = shown != nullptr
                         ? shown->grabWindow(0, logical.x(), logical.y(), logical.width(), logical.height())
                               .toImage()
                               .convertToFormat(QImage::Format_RGB32)
                         : QImage();
        if (m_snapshot.size() != bounds.size()) {
            m_snapshot = QImage(bounds.size(), QImage::Format_RGB32); // a screen that cannot be read
            m_snapshot.fill(Qt::white);
        }
        const QRgb rgb = colour.rgb();
        for (const Span& span : spans) {
            auto* line = reinterpret_cast<QRgb*>(m_snapshot.scanLine(span.y - bounds.y()));
            std::fill_n(line + (span.x - bounds.x()), span.length, rgb);
        }
        setMask(QRegion());
    }
    placeAt(*this, bounds);
    QRasterWindow::show();
    raise();
    update();
    m_input.start();
    m_expiry.start(ms);
}

void X11Marks::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    if (m_snapshot.isNull()) {
        painter.fillRect(QRect(QPoint(0, 0), size()), m_colour);
    } else {
        painter.drawImage(QRect(QPoint(0, 0), size()), m_snapshot);
    }
}

} // namespace murivo::platform::x11
