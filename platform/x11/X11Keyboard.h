#pragma once

#include "platform/Keyboard.h"

#include <xcb/xcb.h>

#include <array>
#include <chrono>

namespace murivo::platform::x11 {

// The modifier keys the user holds, from the state the X server reports with the pointer. Which modifier
// bit is which key comes from the server's modifier map (Num Lock's bit is a lock, not a held key), read
// again now and then, as layouts change.
class X11Keyboard final : public Keyboard {
public:
    // Asks on the given connection (not owned).
    X11Keyboard(xcb_connection_t* connection, xcb_window_t root);

    HeldKeys heldKeys() override;

    // The held keys a state mask stands for, with the map of the modifier bits (for Mod1 to Mod5, what
    // each is: a held key or none).
    static HeldKeys fromMask(std::uint16_t mask, const std::array<std::uint8_t, 5>& modifierKeys);

private:
    void readMap();

    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    std::array<std::uint8_t, 5> m_modifierKeys{}; // HeldKey bits for Mod1 to Mod5
    std::chrono::steady_clock::time_point m_mapRead{};
};

} // namespace murivo::platform::x11
