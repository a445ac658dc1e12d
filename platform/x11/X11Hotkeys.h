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
    PressedHandler m_handler;
};

} // namespace murivo::platform::x11
