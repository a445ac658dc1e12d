/*
 * Detects a compositing manager and shows a picture in a frameless overlay window. showPicture
 * stores the image, places and shows the window, then starts the input watch, whose pressed signal
 * runs dismiss to stop the watch, hide the window and drop the image.
 */
#include "platform/x11/X11PreviewWindow.h"

#include "platform/x11/XcbReply.h"

#include <QPainter>
#include <QScreen>

#include <string>

namespace murivo::platform::x11 {

bool compositorRunning(xcb_connection_t* connection, int screenNumber) {
    const std::string name = "_NET_WM_CM_S" + std::to_string(screenNumber);
    // The 1 looks up the atom without creating it: a name that was never interned cannot have an
    // owner.
    const XcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, std::uint16_t(name.size()), name.c_str()), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE) {
        return false;
    }
    const XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

Qt::WindowFlags overlayFlags() {
    return Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint |
           Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus;
}

void placeAt(QWindow& window, const QRect& physical) {
    // Window geometry is in device-independent pixels: at a ratio of 2, a physical x of 300
    // becomes 150.
    const qreal ratio = window.screen() != nullptr ? window.screen()->devicePixelRatio() : 1.0;
    window.setGeometry(
        QRect(QPoint(int(physical.x() / ratio), int(physical.y() / ratio)), physical.size() / ratio));
}

X11PreviewWindow::X11PreviewWindow(xcb_connection_t* connection, xcb_window_t root)
    : m_input(connection, root) {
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
    placeAt(*this, QRect(QPoint(topLeft.x, topLeft.y), picture.size()));
    show();
    raise();
    update();
    m_input.start();
}

void X11PreviewWindow::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // The target is the window's logical size, so the division made in placeAt also scales the
    // picture.
    painter.drawImage(QRect(QPoint(0, 0), size()), m_picture);
}

} // namespace murivo::platform::x11
