#pragma once

#include "platform/Hotkeys.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <map>
#include <memory>

namespace murivo::platform::x11 {

// Hotkeys as passive key grabs on the root window, with their modifiers, taken for every lock state
// (NumLock, CapsLock) and taken again when the keyboard map changes.
class X11Hotkeys final : public Hotkeys {
public:
    // Uses the given connection (not owned), whose events the caller passes to handleNativeEvent.
    X11Hotkeys(xcb_connection_t* connection, xcb_window_t root);
    ~X11Hotkeys() override;
    X11Hotkeys(const X11Hotkeys&) = delete;
    X11Hotkeys& operator=(const X11Hotkeys&) = delete;

    bool registerKey(int id, Shortcut shortcut) override;
    void unregisterKey(int id) override;
    void setPressedHandler(PressedHandler handler) override;
    // Looks at one event of the connection (an xcb_generic_event_t*); true when it was one of our keys
    // and was handled.
    bool handleNativeEvent(void* event);

private:
    struct SymbolsDeleter {
        void operator()(xcb_key_symbols_t* symbols) const noexcept { xcb_key_symbols_free(symbols); }
    };
    struct Registration {
        Shortcut shortcut;
        xcb_keycode_t keycode;
    };
    // What the server last told of one of our keys, to tell a press from the repeats of a held key.
    struct KeyState {
        bool down = false;
        xcb_timestamp_t lastPress = 0;
        bool released = false;
        xcb_timestamp_t lastRelease = 0;
    };
    // True when a press of the key is the keyboard repeating a key held down, not a press of its own.
    bool repeated(std::uint8_t type, const xcb_key_press_event_t& event);

    xcb_keycode_t keycodeOf(Key key) const;
    std::uint16_t numLockMask() const;
    bool grab(xcb_keycode_t keycode, std::uint16_t modifiers);
    void ungrab(xcb_keycode_t keycode, std::uint16_t modifiers, std::uint16_t numLock);
    void regrabAfterKeymapChange();

    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    std::unique_ptr<xcb_key_symbols_t, SymbolsDeleter> m_symbols;
    std::uint16_t m_numLock;
    std::map<int, Registration> m_keys;
    std::map<xcb_keycode_t, KeyState> m_keyStates;
    PressedHandler m_handler;
};

} // namespace murivo::platform::x11
