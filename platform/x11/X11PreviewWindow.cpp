/*
 * Shows a picture in a click-through Qt window laid over exact physical screen pixels, with
 * helpers for placing, shaping and painting such windows. showPicture lets placeOver tell which
 * pixels the window really covers and keeps the difference as m_offset, which both the shape and
 * paintEvent use. The input watch then runs until its pressed signal calls dismiss.
 */
#include "platform/x11/X11PreviewWindow.h"

#include "platform/x11/XcbReply.h"

#include <QPainter>
#include <QScreen>

#include <xcb/shape.h>

#include <cmath>
#include <cstring>
#include <string>

namespace murivo::platform::x11 {

bool compositorRunning(xcb_connection_t* connection, int screenNumber) {
    const std::string name = "_NET_WM_CM_S" + std::to_string(screenNumber);
    // The 1 asks for the atom only if it exists: a name no client has made cannot have an owner.
    const XcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, std::uint16_t(name.size()), name.c_str()), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE) {
        return false;
    }
    const XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr));
    // The atom outlives a compositor that has quit, so only a present owner counts.
    return owner && owner->owner != XCB_WINDOW_NONE;
}

Qt::WindowFlags overlayFlags() {
    return Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint |
           Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus;
}

namespace {

// Where the X server has the window: an override-redirect window is a child of the root.
QRect serverGeometry(xcb_connection_t* connection, const QWindow& window) {
    // On Qt's connection this request follows Qt's own, so a setGeometry just made is already
    // carried out.
    const XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(
        connection, xcb_get_geometry(connection, xcb_window_t(window.winId())), nullptr));
    return geometry ? QRect(geometry->x, geometry->y, geometry->width, geometry->height) : QRect();
}

} // namespace

QRect placeOver(QWindow& window, xcb_connection_t* connection, const QRect& physical) {
    const qreal ratio = window.screen() != nullptr ? window.screen()->devicePixelRatio() : 1.0;
    // The 1e-9 keeps rounding noise in the division from pushing a whole result to the next unit.
    const auto down = [ratio](int pixels) { return int(std::floor(pixels / ratio + 1e-9)); };
    const auto up = [ratio](int pixels) { return int(std::ceil(pixels / ratio - 1e-9)); };
    const QPoint topLeft(down(physical.left()), down(physical.top()));
    // The size comes from the rounded edges, not the rounded width. At a ratio of 1.5, left 100
    // and width 100 give units 66 to 134, so 68; the width alone would give 67 and end at pixel
    // 199.5, short of 200.
    QSize size(up(physical.left() + physical.width()) - topLeft.x(),
               up(physical.top() + physical.height()) - topLeft.y());
    window.create();
    QRect covered;
    // Qt rounds the window's place and size to the screen's pixels separately: one unit more where that
    // falls short.
    for (int attempt = 0; attempt < 2; ++attempt) {
        window.setGeometry(QRect(topLeft, size));
        covered = serverGeometry(connection, window);
        // A null rectangle means the server gave no answer, and a larger window would not change
        // that.
        if (covered.isNull() || covered.contains(physical)) {
            break;
        }
        size += QSize(1, 1);
    }
    return covered.isNull() ? physical : covered;
}

void shapeWindow(xcb_connection_t* connection, const QWindow& window,
                 const std::vector<xcb_rectangle_t>* rects) {
    const auto id = xcb_window_t(window.winId());
    if (rects == nullptr) {
        // No mask gives the window back its full rectangle, whereas an empty list of rectangles
        // would leave nothing of it visible.
        xcb_shape_mask(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, id, 0, 0, XCB_PIXMAP_NONE);
        return;
    }
    // The ordering is a promise to the server: callers must pass the rectangles in bands from top
    // to bottom, left to right within each.
    xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_YX_BANDED, id,
                         0, 0, std::uint32_t(rects->size()), rects->data());
}

void drawInWindowPixels(QPainter& painter) {
    // The inverse as world transform cancels the scale: at 2, 0.5 times 2 is 1. Call it before
    // setting any other transform, which would be mixed into the inverse.
    painter.setWorldTransform(painter.deviceTransform().inverted());
}

QImage grabScreen(xcb_connection_t* connection, xcb_window_t root, const QRect& physical) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, std::int16_t(physical.x()),
                      std::int16_t(physical.y()), std::uint16_t(physical.width()),
                      std::uint16_t(physical.height()), ~0u),
        nullptr));
    // The rows are copied unconverted into the image, so other depths and byte orders are refused.
    // A rectangle reaching outside the root window gets no reply.
    if (!reply || reply->depth < 24 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
        return {};
    }
    const int length = xcb_get_image_data_length(reply.get());
    if (length != physical.width() * physical.height() * 4) {
        return {}; // not 32 bits a pixel, rows unpadded
    }
    QImage image(physical.size(), QImage::Format_RGB32);
    const std::uint8_t* data = xcb_get_image_data(reply.get());
    for (int row = 0; row < physical.height(); ++row) {
        std::memcpy(image.scanLine(row), data + std::size_t(row) * std::size_t(physical.width()) * 4,
                    std::size_t(physical.width()) * 4);
    }
    return image;
}

X11PreviewWindow::X11PreviewWindow(xcb_connection_t* connection, xcb_window_t root)
    : m_connection(connection)
    , m_input(connection, root) {
    setObjectName(QStringLiteral("ScreenPreview"));
    setFlags(overlayFlags());
    connect(&m_input, &X11InputWatch::pressed, this, &X11PreviewWindow::dismiss);
}

void X11PreviewWindow::dismiss() {
    m_input.stop();
    hide();
    m_picture = QImage();
}

void X11PreviewWindow::showPicture(const QImage& picture, Point topLeft) {
    m_picture = picture;
    const QRect shown(QPoint(topLeft.x, topLeft.y), picture.size());
    const QRect covered = placeOver(*this, m_connection, shown);
    // If a picture at pixel 100 gets a window starting at pixel 99, the offset is 1.
    m_offset = shown.topLeft() - covered.topLeft();
    const std::vector<xcb_rectangle_t> shape{{std::int16_t(m_offset.x()), std::int16_t(m_offset.y()),
                                              std::uint16_t(shown.width()), std::uint16_t(shown.height())}};
    // The window is reused, so an exact fit must also remove the shape an earlier picture left.
    shapeWindow(m_connection, *this, covered == shown ? nullptr : &shape);
    show();
    raise();
    // When the window is already up, show does not repaint it; this brings the new picture in.
    update();
    m_input.start();
}

void X11PreviewWindow::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    drawInWindowPixels(painter);
    painter.drawImage(m_offset, m_picture);
}

} // namespace murivo::platform::x11
