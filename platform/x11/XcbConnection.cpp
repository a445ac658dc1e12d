/*
 * Opens and owns one X connection: the constructor yields a working connection or throws, and the
 * destructor closes it.
 */
#include "platform/x11/XcbConnection.h"

#include <stdexcept>

namespace murivo::platform::x11 {

XcbConnection::XcbConnection(const std::string& displayName)
    : m_connection(xcb_connect(displayName.empty() ? nullptr : displayName.c_str(), nullptr)) {
    if (xcb_connection_has_error(m_connection) != 0) {
        // xcb_connect returns an object even on failure, which must be released here because the
        // destructor does not run after a throwing constructor.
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

} // namespace murivo::platform::x11
