#include "platform/x11/X11Keyboard.h"

#include "platform/x11/XcbReply.h"

#include <xcb/xcb_keysyms.h>

#include <memory>

namespace murivo::platform::x11 {

namespace {

// How long the modifier map is taken as it was read.
constexpr std::chrono::seconds mapLife{2};

// What a key of a modifier bit makes of it.
std::uint8_t heldKeyOf(xcb_keysym_t keysym) {
    switch (keysym) {
    case 0xffe9: // Alt_L
    case 0xffea: // Alt_R
    case 0xffe7: // Meta_L
    case 0xffe8: // Meta_R
        return std::uint8_t(HeldKey::Alt);
    case 0xffeb: // Super_L
    case 0xffec: // Super_R
    case 0xffed: // Hyper_L
    case 0xffee: // Hyper_R
        return std::uint8_t(HeldKey::Super);
    case 0xfe03: // ISO_Level3_Shift
    case 0xff7e: // Mode_switch
    case 0xfe11: // ISO_Level5_Shift
        return std::uint8_t(HeldKey::AltGr);
    default:
        return 0; // Num_Lock, Scroll_Lock and the like are locks; an unknown key is not taken as held
    }
}

} // namespace

X11Keyboard::X11Keyboard(xcb_connection_t* connection, xcb_window_t root)
    : m_connection(connection)
    , m_root(root) {}

void X11Keyboard::readMap() {
    // The usual map, until the server tells another.
    m_modifierKeys = {std::uint8_t(HeldKey::Alt), 0, 0, std::uint8_t(HeldKey::Super),
                      std::uint8_t(HeldKey::AltGr)};
    const XcbReply<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr));
    if (!mapping) {
        return;
    }
    const std::unique_ptr<xcb_key_symbols_t, void (*)(xcb_key_symbols_t*)> symbols(
        xcb_key_symbols_alloc(m_connection), xcb_key_symbols_free);
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    for (int modifier = 3; modifier < 8; ++modifier) { // Mod1 to Mod5
        std::uint8_t held = 0;
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t code = codes[modifier * perModifier + i];
            if (code != 0 && symbols) {
                for (int column = 0; column < 4; ++column) {
                    held |= heldKeyOf(xcb_key_symbols_get_keysym(symbols.get(), code, column));
                }
            }
        }
        m_modifierKeys[std::size_t(modifier - 3)] = held;
    }
    m_mapRead = std::chrono::steady_clock::now();
}

HeldKeys X11Keyboard::fromMask(std::uint16_t mask, const std::array<std::uint8_t, 5>& modifierKeys) {
    HeldKeys held;
    if ((mask & XCB_MOD_MASK_SHIFT) != 0) {
        held |= HeldKey::Shift;
    }
    if ((mask & XCB_MOD_MASK_CONTROL) != 0) {
        held |= HeldKey::Control;
    }
    for (std::size_t modifier = 0; modifier < modifierKeys.size(); ++modifier) {
        if ((mask & (XCB_MOD_MASK_1 << modifier)) != 0) {
            held.bits |= modifierKeys[modifier];
        }
    }
    return held;
}

HeldKeys X11Keyboard::heldKeys() {
    const auto now = std::chrono::steady_clock::now();
    if (m_mapRead == std::chrono::steady_clock::time_point{} || now - m_mapRead > mapLife) {
        readMap();
    }
    const XcbReply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr));
    return pointer ? fromMask(pointer->mask, m_modifierKeys) : HeldKeys{};
}

} // namespace murivo::platform::x11
