/*
 * Queues pointer moves and left-button events as XTEST requests on one connection. moveTo and
 * leftDown only add to xcb's output buffer, while leftUp and flush push it out, so a move, press
 * and release reach the server in call order.
 */
#include "platform/x11/X11Pointer.h"

#include "platform/x11/XcbReply.h"

#include <xcb/xtest.h>

#include <stdexcept>

namespace murivo::platform::x11 {

X11Pointer::X11Pointer(xcb_connection_t* connection, xcb_window_t root)
    : m_connection(connection)
    , m_root(root) {
    // xcb keeps this reply with the connection, so it is not freed here.
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(m_connection, &xcb_test_id);
    if (xtest == nullptr || xtest->present == 0) {
        throw std::runtime_error(
            "The X server has no XTEST extension, so Murivo cannot move the mouse or click");
    }
}

void X11Pointer::moveTo(int x, int y) {
    xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0 /* absolute */, XCB_CURRENT_TIME, m_root,
                        protocolCoordinate(x), protocolCoordinate(y), 0);
}

void X11Pointer::leftDown() {
    xcb_test_fake_input(m_connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

void X11Pointer::leftUp() {
    xcb_test_fake_input(m_connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(m_connection);
}

void X11Pointer::flush() {
    xcb_flush(m_connection);
}

Point X11Pointer::position() {
    const XcbReply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr));
    if (!reply) {
        throw std::runtime_error("The X server did not tell where the mouse cursor is");
    }
    // Waiting for the reply also sends what was queued before, so this place already includes
    // earlier moves.
    return {reply->root_x, reply->root_y};
}

} // namespace murivo::platform::x11
