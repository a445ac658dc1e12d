#include "platform/x11/X11PreviewWindow.h"

#include "platform/x11/XcbReply.h"

#include <QPainter>
#include <QScreen>
#include <QSocketNotifier>

#include <string>

#include <xcb/xinput.h>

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

X11PreviewWindow::X11PreviewWindow(xcb_connection_t* connection, xcb_window_t root, const QString& name)
    : m_connection(connection)
    , m_root(root) {
    setObjectName(name);
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint |
             Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    m_watch.setInterval(watchInterval);
    connect(&m_watch, &QTimer::timeout, this, &X11PreviewWindow::checkInput);
    m_expiry.setSingleShot(true);
    connect(&m_expiry, &QTimer::timeout, this, &X11PreviewWindow::dismiss);

    m_raw.reset(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(m_raw.get()) != 0) {
        m_raw.reset();
        return;
    }
    const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(m_raw.get(), &xcb_input_id);
    const XcbReply<xcb_input_xi_query_version_reply_t> version(xcb_input_xi_query_version_reply(
        m_raw.get(), xcb_input_xi_query_version(m_raw.get(), 2, 0), nullptr));
    if (xinput == nullptr || xinput->present == 0 || !version || version->major_version < 2) {
        m_raw.reset();
        return;
    }
    m_xinputOpcode = xinput->major_opcode;
    m_rawNotifier = new QSocketNotifier(xcb_get_file_descriptor(m_raw.get()), QSocketNotifier::Read, this);
    connect(m_rawNotifier, &QSocketNotifier::activated, this, &X11PreviewWindow::readRawInput);
}

void X11PreviewWindow::watchRawInput(bool on) {
    if (!m_raw) {
        return;
    }
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    } mask{
        {XCB_INPUT_DEVICE_ALL_MASTER, 1},
        on ? std::uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS)
           : 0u};
    xcb_input_xi_select_events(m_raw.get(), m_root, 1, &mask.head);
    xcb_flush(m_raw.get());
}

void X11PreviewWindow::readRawInput() {
    bool pressed = false;
    while (const XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(m_raw.get())}) {
        if ((event->response_type & 0x7f) == XCB_GE_GENERIC) {
            const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event.get());
            pressed = pressed || (generic->extension == m_xinputOpcode &&
                                  (generic->event_type == XCB_INPUT_RAW_KEY_PRESS ||
                                   generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS));
        }
    }
    if (pressed && isVisible()) {
        dismiss();
    }
}

void X11PreviewWindow::dismiss() {
    m_watch.stop();
    m_expiry.stop();
    watchRawInput(false);
    hide();
    m_picture = QImage();
}

void X11PreviewWindow::showAt(const QRect& physical) {
    const qreal ratio = screen() != nullptr ? screen()->devicePixelRatio() : 1.0;
    setGeometry(QRect(QPoint(int(physical.x() / ratio), int(physical.y() / ratio)), physical.size() / ratio));
    m_shownWith = inputState();
    show();
    raise();
    update();
    watchRawInput(true);
    m_watch.start();
}

void X11PreviewWindow::showPicture(const QImage& picture, Point topLeft) {
    m_expiry.stop();
    m_picture = picture;
    setMask(QRegion());
    showAt(QRect(QPoint(topLeft.x, topLeft.y), picture.size()));
}

void X11PreviewWindow::showMarks(const std::vector<Span>& spans, const QColor& colour, int ms) {
    dismiss();
    if (spans.empty()) {
        return; // an empty mask would show the whole window
    }
    QRect bounds;
    for (const Span& span : spans) {
        bounds |= QRect(span.x, span.y, span.length, 1);
    }
    // The spans come row by row, left to right, apart from each other: the banded order a region keeps.
    std::vector<QRect> rects;
    rects.reserve(spans.size());
    for (const Span& span : spans) {
        rects.emplace_back(span.x - bounds.x(), span.y - bounds.y(), span.length, 1);
    }
    QRegion shape;
    shape.setRects(rects.data(), int(rects.size()));
    m_fill = colour;
    setMask(shape);
    showAt(bounds);
    m_expiry.start(ms);
}

void X11PreviewWindow::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    if (m_picture.isNull()) {
        painter.fillRect(QRect(QPoint(0, 0), size()), m_fill);
    } else {
        painter.drawImage(QRect(QPoint(0, 0), size()), m_picture);
    }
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
        dismiss();
        return;
    }
    // A button or key released since then no longer counts as held.
    m_shownWith.buttons &= now.buttons;
    for (std::size_t i = 0; i < now.keys.size(); ++i) {
        m_shownWith.keys[i] &= now.keys[i];
    }
}

} // namespace murivo::platform::x11
