#include "platform/x11/X11KeyboardEvents.h"

#include "platform/x11/XcbReply.h"

// xkb.h names a member "explicit".
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

namespace murivo::platform::x11 {

bool narrowKeyboardStateEvents(xcb_connection_t* connection) {
    const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(connection, &xcb_xkb_id);
    if (xkb == nullptr || xkb->present == 0) {
        return false;
    }
    // Every part of the state is named, so that those left out (the pointer's buttons, the grab and
    // lookup states and their core compatible forms, which follow from the modifiers anyway) are taken
    // out of the selection and those kept are put in, whatever Qt asked for before.
    constexpr std::uint16_t everyPart =
        XCB_XKB_STATE_PART_MODIFIER_STATE | XCB_XKB_STATE_PART_MODIFIER_BASE |
        XCB_XKB_STATE_PART_MODIFIER_LATCH | XCB_XKB_STATE_PART_MODIFIER_LOCK |
        XCB_XKB_STATE_PART_GROUP_STATE | XCB_XKB_STATE_PART_GROUP_BASE | XCB_XKB_STATE_PART_GROUP_LATCH |
        XCB_XKB_STATE_PART_GROUP_LOCK | XCB_XKB_STATE_PART_COMPAT_STATE | XCB_XKB_STATE_PART_GRAB_MODS |
        XCB_XKB_STATE_PART_COMPAT_GRAB_MODS | XCB_XKB_STATE_PART_LOOKUP_MODS |
        XCB_XKB_STATE_PART_COMPAT_LOOKUP_MODS | XCB_XKB_STATE_PART_POINTER_BUTTONS;
    constexpr std::uint16_t modifiersAndGroup =
        XCB_XKB_STATE_PART_MODIFIER_STATE | XCB_XKB_STATE_PART_MODIFIER_BASE |
        XCB_XKB_STATE_PART_MODIFIER_LATCH | XCB_XKB_STATE_PART_MODIFIER_LOCK |
        XCB_XKB_STATE_PART_GROUP_STATE | XCB_XKB_STATE_PART_GROUP_BASE | XCB_XKB_STATE_PART_GROUP_LATCH |
        XCB_XKB_STATE_PART_GROUP_LOCK;
    xcb_xkb_select_events_details_t details{};
    details.affectState = everyPart;
    details.stateDetails = modifiersAndGroup;
    // Only the state notifications' details change: not "select all", not cleared, the map untouched.
    const XcbReply<xcb_generic_error_t> error(
        xcb_request_check(connection, xcb_xkb_select_events_aux_checked(connection, XCB_XKB_ID_USE_CORE_KBD,
                                                                        XCB_XKB_EVENT_TYPE_STATE_NOTIFY, 0, 0,
                                                                        0, 0, &details)));
    return !error;
}

} // namespace murivo::platform::x11
