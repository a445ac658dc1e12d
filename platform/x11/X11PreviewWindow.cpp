#include "X11PreviewWindow.h"

#include "XcbReply.h"

#include <QPainter>
#include <QScreen>

#include <string>

namespace murivo::platform::x11 {

namespace {
constexpr int watchInterval = 40;
constexpr std::uint16_t anyButton =
    XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3 | XCB_BUTTON_MASK_4 | XCB_BUTTON_MASK_5;
} // namespace

bool compositorRunning(xcb_connection_t* connection, int screenNumber) {
    const std::string name = "_NET_WM_CM_S" + std::to_string(screenNumber);
    const XcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, std::uint16_t(name.size()), name.c_str()), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE) {
        return false;
    }
    const XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

X11PreviewWindow::X11PreviewWindow(xcb_connection_t* connection, xcb_window_t root)
    : m_connection(connection)
    , m_root(root) {
    setObjectName(QStringLiteral("ScreenPreview"));
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint |
             Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    m_watch.setInterval(watchInterval);
    connect(&m_watch, &QTimer::timeout, this, &X11PreviewWindow::checkInput);
}

void X11PreviewWindow::showPicture(const QImage& picture, Point topLeft) {
    m_picture = picture;
    const qreal ratio = screen() != nullptr ? screen()->devicePixelRatio() : 1.0;
    setGeometry(QRect(QPoint(int(topLeft.x / ratio), int(topLeft.y / ratio)),
                      picture.deviceIndependentSize().toSize() / ratio));
    m_shownWith = inputState();
    show();
    raise();
    update();
    m_watch.start();
}

void X11PreviewWindow::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.drawImage(QRect(QPoint(0, 0), size()), m_picture);
}

X11PreviewWindow::InputState X11PreviewWindow::inputState() const {
    InputState state;
    const XcbReply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr));
    if (pointer) {
        state.buttons = pointer->mask & anyButton;
    }
    const XcbReply<xcb_query_keymap_reply_t> keymap(
        xcb_query_keymap_reply(m_connection, xcb_query_keymap(m_connection), nullptr));
    if (keymap) {
        std::copy(std::begin(keymap->keys), std::end(keymap->keys), state.keys.begin());
    }
    return state;
}

void X11PreviewWindow::checkInput() {
    // Gone at the first button or key that was not already down when the preview appeared.
    const InputState now = inputState();
    bool pressed = (now.buttons & ~m_shownWith.buttons) != 0;
    for (std::size_t i = 0; i < now.keys.size() && !pressed; ++i) {
        pressed = (now.keys[i] & ~m_shownWith.keys[i]) != 0;
    }
    if (pressed) {
        m_watch.stop();
        hide();
        m_picture = QImage();
        return;
    }
    // A button or key released since then no longer counts as held.
    m_shownWith.buttons &= now.buttons;
    for (std::size_t i = 0; i < now.keys.size(); ++i) {
        m_shownWith.keys[i] &= now.keys[i];
    }
}

} // namespace murivo::platform::x11
