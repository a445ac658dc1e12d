#pragma once

#include <xcb/xcb.h>

#include <string>

namespace murivo::platform::x11 {

// A connection of Murivo's own to an X display, closed when this goes out of scope.
class XcbConnection {
public:
    // Connects to the named display (DISPLAY when empty); throws std::runtime_error with a message for
    // the user when the display cannot be reached.
    explicit XcbConnection(const std::string& displayName);
    ~XcbConnection();
    XcbConnection(const XcbConnection&) = delete;
    XcbConnection& operator=(const XcbConnection&) = delete;

    xcb_connection_t* get() const { return m_connection; }
    // The display's first screen.
    const xcb_screen_t* firstScreen() const;

private:
    xcb_connection_t* m_connection;
};

// The screen of that number on a connection, as xcb_connect gave it (the last there is when there are
// fewer).
const xcb_screen_t* screenOf(xcb_connection_t* connection, int number);

} // namespace murivo::platform::x11
