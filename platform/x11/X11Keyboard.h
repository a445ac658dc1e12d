#pragma once

#include "platform/Keyboard.h"

#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <string>

namespace murivo::platform::x11 {

// The modifier keys the user holds, from the keyboard's state as XKB keeps it (the modifiers that the
// server reports with the pointer and the keys). On a connection of its own, the server tells the keyboard
// of every change of those modifiers as it happens, so that the question asked before each click reads
// only what has arrived and never waits for the server (a round trip before every click would hold each
// click back until the server had answered). Without XKB it asks for the pointer's state each time.
// Which modifier bit is which key comes from the server's modifier map (Num Lock's bit is a lock, not a
// held key), read again now and then, as layouts change.
class X11Keyboard final : public Keyboard {
public:
    // On the display named (DISPLAY when null), connected when first asked.
    explicit X11Keyboard(const char* displayName = nullptr);
    ~X11Keyboard() override;
    X11Keyboard(const X11Keyboard&) = delete;
    X11Keyboard& operator=(const X11Keyboard&) = delete;

    HeldKeys heldKeys() override;

    // The held keys a state mask stands for, with the map of the modifier bits (for Mod1 to Mod5, what
    // each is: a held key or none).
    static HeldKeys fromMask(std::uint16_t mask, const std::array<std::uint8_t, 5>& modifierKeys);

private:
    void connect();
    void readMap();
    // The modifiers now: from what the server has told so far, or asked of it where XKB is missing.
    std::uint16_t modifiers();

    std::string m_displayName;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    std::uint8_t m_xkbEvent = 0; // XKB's first event, 0 without XKB
    std::uint8_t m_lookupMods = 0;
    std::array<std::uint8_t, 5> m_modifierKeys{}; // HeldKey bits for Mod1 to Mod5
    std::chrono::steady_clock::time_point m_mapRead{};
};

} // namespace murivo::platform::x11
