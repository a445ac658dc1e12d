/*
 * Opens and closes an xcb connection, and finds screens in the setup data received on connecting.
 */
#include "platform/x11/XcbConnection.h"

#include <stdexcept>

namespace murivo::platform::x11 {

XcbConnection::XcbConnection(const std::string& displayName)
    : m_connection(xcb_connect(displayName.empty() ? nullptr : displayName.c_str(), nullptr)) {
    if (xcb_connection_has_error(m_connection) != 0) {
        // xcb_connect returns an object even on failure, and no destructor runs after a
        // constructor throws, so it is released here.
        xcb_disconnect(m_connection);
        throw std::runtime_error("Murivo cannot open a second connection to the X display \"" + displayName +
                                 "\" for its clicks");
    }
}

XcbConnection::~XcbConnection() {
    xcb_disconnect(m_connection);
}

const xcb_screen_t* XcbConnection::firstScreen() const {
    return xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
}

const xcb_screen_t* screenOf(xcb_connection_t* connection, int number) {
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // With two screens, number 5 advances once, then rem is 1.
    for (int i = 0; i < number && roots.rem > 1; ++i) {
        xcb_screen_next(&roots);
    }
    return roots.data;
}

} // namespace murivo::platform::x11
