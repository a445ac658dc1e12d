#pragma once

#include "platform/Pointer.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace murivo::platform::x11 {

// The protocol carries coordinates as 16-bit numbers: a move goes to the point clamped to them (the server
// then keeps the pointer on the screen).
inline std::int16_t protocolCoordinate(int value) {
    return static_cast<std::int16_t>(std::clamp<int>(value, std::numeric_limits<std::int16_t>::min(),
                                                     std::numeric_limits<std::int16_t>::max()));
}

// Synthetic moves and clicks through the XTEST extension, in root-window pixels.
class X11Pointer final : public Pointer {
public:
    // Uses the given connection (not owned), which is best one of its own: nothing else waiting on it, no
    // events coming back. Throws when the server has no XTEST.
    X11Pointer(xcb_connection_t* connection, xcb_window_t root);

    void moveTo(int x, int y) override;
    void leftDown() override;
    void leftUp() override;
    void flush() override;
    Point position() override;

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root;
};

} // namespace murivo::platform::x11
