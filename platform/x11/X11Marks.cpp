#include "platform/x11/X11Marks.h"

#include "platform/x11/X11PreviewWindow.h"

#include <QPainter>
#include <QRegion>

namespace murivo::platform::x11 {

// One band of the marks: a window filled with the colour, shaped to its spans.
class X11Marks::Band final : public QRasterWindow {
public:
    Band() {
        setObjectName(QStringLiteral("LandingPreview"));
        setFlags(overlayFlags());
    }

    void show(const Span* spans, std::size_t count, const QColor& colour) {
        QRect bounds;
        for (std::size_t i = 0; i < count; ++i) {
            bounds |= QRect(spans[i].x, spans[i].y, spans[i].length, 1);
        }
        // The spans come row by row, left to right, apart from each other: the banded order a region keeps.
        std::vector<QRect> rects;
        rects.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            rects.emplace_back(spans[i].x - bounds.x(), spans[i].y - bounds.y(), spans[i].length, 1);
        }
        QRegion shape;
        shape.setRects(rects.data(), int(rects.size()));
        m_colour = colour;
        setMask(shape);
        placeAt(*this, bounds);
        QRasterWindow::show();
        raise();
        update();
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.fillRect(QRect(QPoint(0, 0), size()), m_colour);
    }

private:
    QColor m_colour;
};

X11Marks::X11Marks(xcb_connection_t* connection, xcb_window_t root)
    : m_input(connection, root) {
    m_expiry.setSingleShot(true);
    connect(&m_expiry, &QTimer::timeout, this, &X11Marks::hide);
    connect(&m_input, &X11InputWatch::pressed, this, &X11Marks::hide);
}

X11Marks::~X11Marks() = default;

void X11Marks::show(const std::vector<Span>& spans, const QColor& colour, int ms) {
    hide();
    // Bands of whole rows (a row holds far fewer spans than a band may).
    std::size_t shown = 0;
    for (std::size_t first = 0; first < spans.size();) {
        std::size_t end = std::min(spans.size(), first + maxSpansPerWindow);
        while (end < spans.size() && end > first + 1 && spans[end].y == spans[end - 1].y) {
            --end;
        }
        if (shown == m_bands.size()) {
            m_bands.push_back(std::make_unique<Band>());
        }
        m_bands[shown++]->show(spans.data() + first, end - first, colour);
        first = end;
    }
    if (shown > 0) {
        m_input.start();
        m_expiry.start(ms);
    }
}

void X11Marks::hide() {
    m_expiry.stop();
    m_input.stop();
    for (const std::unique_ptr<Band>& band : m_bands) {
        band->hide();
    }
}

} // namespace murivo::platform::x11
