#include "platform/x11/X11Hotkeys.h"

#include "platform/x11/XcbReply.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace murivo::platform::x11 {

namespace {

constexpr xcb_keysym_t keysymOf(Key key) {
    switch (key) {
    case Key::F4:
        return 0xffc1; // XK_F4
    case Key::F6:
        return 0xffc3;
    case Key::F7:
        return 0xffc4;
    case Key::F9:
        return 0xffc6;
    case Key::F10:
        return 0xffc7;
    case Key::F11:
        return 0xffc8;
    }
    return 0;
}

constexpr xcb_keysym_t numLockKeysym = 0xff7f; // XK_Num_Lock

// Modifiers that make a press something other than the bare key; the lock keys are not among them.
constexpr std::uint16_t significantModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

// The modifier mask a shortcut's key must come with.
constexpr std::uint16_t maskOf(Modifiers modifiers) {
    return modifiers == Modifiers::Control ? std::uint16_t(XCB_MOD_MASK_CONTROL) : std::uint16_t(0);
}

// The modifiers with each combination of the lock keys added.
std::array<std::uint16_t, 4> lockStates(std::uint16_t modifiers, std::uint16_t numLock) {
    return {modifiers, std::uint16_t(modifiers | numLock), std::uint16_t(modifiers | XCB_MOD_MASK_LOCK),
            std::uint16_t(modifiers | numLock | XCB_MOD_MASK_LOCK)};
}

} // namespace

X11Hotkeys::X11Hotkeys(xcb_connection_t* connection, xcb_window_t root)
    : m_connection(connection)
    , m_root(root)
    , m_symbols(xcb_key_symbols_alloc(connection)) {
    if (!m_symbols) {
        throw std::runtime_error("Could not read the keyboard map from the X server");
    }
    m_numLock = numLockMask();
}

X11Hotkeys::~X11Hotkeys() {
    for (const auto& [id, registration] : m_keys) {
        ungrab(registration.keycode, maskOf(registration.shortcut.modifiers), m_numLock);
    }
    xcb_flush(m_connection);
}

xcb_keycode_t X11Hotkeys::keycodeOf(Key key) const {
    const XcbReply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(m_symbols.get(), keysymOf(key)));
    return codes ? codes.get()[0] : XCB_NO_SYMBOL;
}

std::uint16_t X11Hotkeys::numLockMask() const {
    const XcbReply<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr));
    const XcbReply<xcb_keycode_t> numLock(xcb_key_symbols_get_keycode(m_symbols.get(), numLockKeysym));
    if (mapping && numLock) {
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
        const int perModifier = mapping->keycodes_per_modifier;
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int i = 0; i < perModifier; ++i) {
                for (const xcb_keycode_t* n = numLock.get(); *n != XCB_NO_SYMBOL; ++n) {
                    if (codes[modifier * perModifier + i] == *n) {
                        return static_cast<std::uint16_t>(1u << modifier);
                    }
                }
            }
        }
    }
    return XCB_MOD_MASK_2;
}

bool X11Hotkeys::grab(xcb_keycode_t keycode, std::uint16_t modifiers) {
    const std::array<std::uint16_t, 4> states = lockStates(modifiers, m_numLock);
    std::array<xcb_void_cookie_t, 4> cookies{};
    for (std::size_t i = 0; i < states.size(); ++i) {
        cookies[i] = xcb_grab_key_checked(m_connection, 1, m_root, states[i], keycode, XCB_GRAB_MODE_ASYNC,
                                          XCB_GRAB_MODE_ASYNC);
    }
    bool taken = true;
    for (const xcb_void_cookie_t& cookie : cookies) {
        // BadAccess here means another client holds the key with that lock state.
        const XcbReply<xcb_generic_error_t> error(xcb_request_check(m_connection, cookie));
        if (error) {
            taken = false;
        }
    }
    if (!taken) {
        ungrab(keycode, modifiers, m_numLock);
        xcb_flush(m_connection);
    }
    return taken;
}

void X11Hotkeys::ungrab(xcb_keycode_t keycode, std::uint16_t modifiers, std::uint16_t numLock) {
    for (const std::uint16_t state : lockStates(modifiers, numLock)) {
        xcb_ungrab_key(m_connection, keycode, m_root, state);
    }
}

bool X11Hotkeys::registerKey(int id, Shortcut shortcut) {
    unregisterKey(id);
    const xcb_keycode_t keycode = keycodeOf(shortcut.key);
    if (keycode == XCB_NO_SYMBOL || !grab(keycode, maskOf(shortcut.modifiers))) {
        return false;
    }
    m_keys.insert_or_assign(id, Registration{shortcut, keycode});
    return true;
}

void X11Hotkeys::unregisterKey(int id) {
    const auto it = m_keys.find(id);
    if (it == m_keys.end()) {
        return;
    }
    ungrab(it->second.keycode, maskOf(it->second.shortcut.modifiers), m_numLock);
    xcb_flush(m_connection);
    m_keys.erase(it);
}

void X11Hotkeys::setPressedHandler(PressedHandler handler) {
    m_handler = std::move(handler);
}

void X11Hotkeys::regrabAfterKeymapChange() {
    // A key may have moved to another keycode, and NumLock to another modifier bit: grabs made for the
    // old ones are given back and taken anew.
    const std::uint16_t oldNumLock = m_numLock;
    m_numLock = numLockMask();
    for (auto& [id, registration] : m_keys) {
        const xcb_keycode_t keycode = keycodeOf(registration.shortcut.key);
        if (keycode == XCB_NO_SYMBOL || (keycode == registration.keycode && m_numLock == oldNumLock)) {
            continue;
        }
        const std::uint16_t modifiers = maskOf(registration.shortcut.modifiers);
        ungrab(registration.keycode, modifiers, oldNumLock);
        registration.keycode = keycode;
        grab(keycode, modifiers);
    }
    xcb_flush(m_connection);
}

bool X11Hotkeys::repeated(std::uint8_t type, const xcb_key_press_event_t& event) {
    // A held key repeats in one of two ways. Mostly each repeat is a release and a press with the same
    // time, which no hand makes. With the server's detectable autorepeat on, it is a press with no release
    // before it; a release that never came (the key went up while another program held the keyboard) is
    // given up on after a pause no repeating key makes, so that the key is not lost for good.
    constexpr xcb_timestamp_t longestRepeatPause = 2000; // ms; keyboards repeat after 250 to 1000 ms
    KeyState& state = m_keyStates[event.detail];
    if (type == XCB_KEY_RELEASE) {
        state.down = false;
        state.released = true;
        state.lastRelease = event.time;
        return false;
    }
    const bool heldDown = state.down && xcb_timestamp_t(event.time - state.lastPress) < longestRepeatPause;
    const bool releasedAtOnce = !state.down && state.released && event.time == state.lastRelease;
    state.down = true;
    state.lastPress = event.time;
    return heldDown || releasedAtOnce;
}

bool X11Hotkeys::handleNativeEvent(void* event) {
    auto* generic = static_cast<xcb_generic_event_t*>(event);
    const std::uint8_t type = generic->response_type & 0x7f;
    if (type == XCB_MAPPING_NOTIFY) {
        auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(generic);
        if (xcb_refresh_keyboard_mapping(m_symbols.get(), mapping) != 0 &&
            mapping->request != XCB_MAPPING_POINTER) {
            regrabAfterKeymapChange();
        }
        return false; // the toolkit wants to see it too
    }
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) {
        return false;
    }
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(generic);
    const std::uint16_t held = key->state & significantModifiers;
    const bool ours = std::any_of(m_keys.begin(), m_keys.end(),
                                  [key](const auto& entry) { return entry.second.keycode == key->detail; });
    const bool repeat = ours && repeated(type, *key);
    for (const auto& [id, registration] : m_keys) {
        if (registration.keycode == key->detail && held == maskOf(registration.shortcut.modifiers)) {
            if (type == XCB_KEY_PRESS && !repeat && m_handler) {
                const PressedHandler handler = m_handler; // the handler may replace itself
                handler(id);
            }
            return true; // the release of a hotkey belongs to us as well
        }
    }
    return false;
}

} // namespace murivo::platform::x11
