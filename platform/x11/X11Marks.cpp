#include "platform/x11/X11Marks.h"

#include "platform/x11/X11PreviewWindow.h"

#include <QPainter>

#include <algorithm>

#include <cstdlib>

namespace murivo::platform::x11 {

UnmapAtDeadline::UnmapAtDeadline()
    : m_connection(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(m_connection) != 0) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return; // the UI thread's timer alone takes the marks away
    }
    m_thread = std::thread([this] { run(); });
}

UnmapAtDeadline::~UnmapAtDeadline() {
    if (m_connection == nullptr) {
        return;
    }
    {
        const std::lock_guard lock(m_lock);
        m_ending = true;
    }
    m_changed.notify_one();
    m_thread.join();
    xcb_disconnect(m_connection);
}

void UnmapAtDeadline::arm(xcb_window_t window, std::chrono::steady_clock::time_point deadline) {
    {
        const std::lock_guard lock(m_lock);
        m_window = window;
        m_deadline = deadline;
        m_armed = true;
    }
    m_changed.notify_one();
}

void UnmapAtDeadline::disarm() {
    const std::lock_guard lock(m_lock); // an unmap under way has been handled once this is taken
    m_armed = false;
}

void UnmapAtDeadline::run() {
    std::unique_lock lock(m_lock);
    while (!m_ending) {
        if (!m_armed) {
            m_changed.wait(lock);
            continue;
        }
        if (m_changed.wait_until(lock, m_deadline) == std::cv_status::timeout && m_armed &&
            std::chrono::steady_clock::now() >= m_deadline) {
            xcb_unmap_window(m_connection, m_window);
            // A round trip, under the lock: handled before a new show can map the window again.
            std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
            m_armed = false;
        }
    }
}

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
    m_deadline.disarm();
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
    m_deadline.arm(xcb_window_t(winId()), std::chrono::steady_clock::now() + std::chrono::milliseconds(ms));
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
