#include "platform/x11/X11Keyboard.h"

#include "platform/x11/XcbConnection.h"
#include "platform/x11/XcbReply.h"

#include <xcb/xcb_keysyms.h>

// xkb.h names a member "explicit".
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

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

X11Keyboard::X11Keyboard(const char* displayName)
    : m_displayName(displayName != nullptr ? displayName : "") {}

void X11Keyboard::connect() {
    int screenNumber = 0;
    m_connection = xcb_connect(m_displayName.empty() ? nullptr : m_displayName.c_str(), &screenNumber);
    if (xcb_connection_has_error(m_connection) != 0) {
        return;
    }
    const xcb_screen_t* const screen = screenOf(m_connection, screenNumber);
    m_root = screen->root;
    const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(m_connection, &xcb_xkb_id);
    if (xkb == nullptr || xkb->present == 0) {
        return;
    }
    const XcbReply<xcb_xkb_use_extension_reply_t> version(xcb_xkb_use_extension_reply(
        m_connection, xcb_xkb_use_extension(m_connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION),
        nullptr));
    if (!version || version->supported == 0) {
        return;
    }
    // Told of the modifiers' changes alone: not of the pointer's buttons, which every click changes.
    xcb_xkb_select_events_details_t details{};
    details.affectState = XCB_XKB_STATE_PART_LOOKUP_MODS;
    details.stateDetails = XCB_XKB_STATE_PART_LOOKUP_MODS;
    const XcbReply<xcb_generic_error_t> error(xcb_request_check(
        m_connection,
        xcb_xkb_select_events_aux_checked(m_connection, XCB_XKB_ID_USE_CORE_KBD,
                                          XCB_XKB_EVENT_TYPE_STATE_NOTIFY, 0, 0, 0, 0, &details)));
    // Then the state as it is: every change after this question is told.
    const XcbReply<xcb_xkb_get_state_reply_t> state(xcb_xkb_get_state_reply(
        m_connection, xcb_xkb_get_state(m_connection, XCB_XKB_ID_USE_CORE_KBD), nullptr));
    if (!error && state) {
        m_lookupMods = state->lookupMods;
        m_xkbEvent = xkb->first_event;
    }
}

X11Keyboard::~X11Keyboard() {
    if (m_connection != nullptr) {
        xcb_disconnect(m_connection);
    }
}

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

std::uint16_t X11Keyboard::modifiers() {
    if (m_xkbEvent == 0) {
        const XcbReply<xcb_query_pointer_reply_t> pointer(
            xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr));
        return pointer ? pointer->mask : 0;
    }
    while (const XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(m_connection)}) {
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == m_xkbEvent &&
            reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event.get())->xkbType ==
                XCB_XKB_STATE_NOTIFY) {
            m_lookupMods = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event.get())->lookupMods;
        } else if (type == XCB_MAPPING_NOTIFY) {
            m_mapRead = {}; // another layout: its modifier map is read again
        }
    }
    return m_lookupMods;
}

HeldKeys X11Keyboard::heldKeys() {
    if (m_connection == nullptr) {
        connect(); // at the first click, not at the start
    }
    if (xcb_connection_has_error(m_connection) != 0) {
        return {};
    }
    const std::uint16_t mask = modifiers();
    const auto now = std::chrono::steady_clock::now();
    if (m_mapRead == std::chrono::steady_clock::time_point{} || now - m_mapRead > mapLife) {
        readMap();
    }
    return fromMask(mask, m_modifierKeys);
}

} // namespace murivo::platform::x11
