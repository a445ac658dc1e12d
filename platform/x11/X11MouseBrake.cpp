#include "platform/x11/X11MouseBrake.h"

#include "platform/x11/X11Pointer.h"
#include "platform/x11/XcbConnection.h"
#include "platform/x11/XcbReply.h"

#include <xcb/xcbext.h>
#include <xcb/xinput.h>

#include <algorithm>

namespace murivo::platform::x11 {

X11MouseBrake::X11MouseBrake(xcb_connection_t* movesConnection, const char* displayName)
    : m_moves(movesConnection) {
    int screenNumber = 0;
    m_connection = xcb_connect(displayName, &screenNumber);
    if (xcb_connection_has_error(m_connection) != 0) {
        return;
    }
    const xcb_screen_t* const screen = screenOf(m_connection, screenNumber);
    m_root = screen->root;
    m_screenWidth = screen->width_in_pixels;
    m_screenHeight = screen->height_in_pixels;
    const xcb_query_extension_reply_t* input = xcb_get_extension_data(m_connection, &xcb_input_id);
    if (input == nullptr || input->present == 0) {
        return;
    }
    // Raw events reach a client whatever grab is active from version 2.1 on.
    const XcbReply<xcb_input_xi_query_version_reply_t> version(xcb_input_xi_query_version_reply(
        m_connection, xcb_input_xi_query_version(m_connection, 2, 2), nullptr));
    if (version &&
        (version->major_version > 2 || (version->major_version == 2 && version->minor_version >= 1))) {
        m_opcode = input->major_opcode;
    }
    // The server marks each XTEST device with this property (XI_PROP_XTEST_DEVICE).
    constexpr char xtestDevice[] = "XTEST Device";
    const XcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 1, sizeof xtestDevice - 1, xtestDevice), nullptr));
    m_xtestDevice = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
}

X11MouseBrake::~X11MouseBrake() {
    if (m_connection != nullptr) {
        xcb_disconnect(m_connection);
    }
}

namespace {

struct DeviceMask {
    xcb_input_event_mask_t head;
    std::uint32_t mask;
};

DeviceMask deviceMask(std::uint16_t device, std::uint32_t mask) {
    return {{device, 1}, mask};
}

} // namespace

void X11MouseBrake::select(bool motion) {
    if (motion) {
        selectPhysicalPointers();
    } else {
        for (const std::uint16_t device : m_physical) {
            const DeviceMask none = deviceMask(device, 0);
            xcb_input_xi_select_events(m_connection, m_root, 1,
                                       &none.head); // a device gone is an error, ignored
        }
        m_physical.clear();
    }
    // The devices' changes, which can be asked for only from all devices at once; last, and checked: a
    // round trip, so that everything the server sent before is here now.
    const DeviceMask changes =
        deviceMask(XCB_INPUT_DEVICE_ALL, motion ? std::uint32_t(XCB_INPUT_XI_EVENT_MASK_HIERARCHY) : 0u);
    const XcbReply<xcb_generic_error_t> error(xcb_request_check(
        m_connection, xcb_input_xi_select_events_checked(m_connection, m_root, 1, &changes.head)));
    if (error) {
        m_opcode = 0; // the server would not report motion: the brake stays off
    }
}

void X11MouseBrake::selectPhysicalPointers() {
    std::vector<std::uint16_t> pointers;
    const XcbReply<xcb_input_xi_query_device_reply_t> devices(xcb_input_xi_query_device_reply(
        m_connection, xcb_input_xi_query_device(m_connection, XCB_INPUT_DEVICE_ALL), nullptr));
    if (devices) {
        for (auto it = xcb_input_xi_query_device_infos_iterator(devices.get()); it.rem > 0;
             xcb_input_xi_device_info_next(&it)) {
            // The pointing devices that move a master pointer; a floating one moves none.
            if (it.data->type == XCB_INPUT_DEVICE_TYPE_SLAVE_POINTER) {
                pointers.push_back(it.data->deviceid);
            }
        }
    }
    // All questions first, then the answers: one round trip for the lot.
    std::vector<xcb_input_xi_list_properties_cookie_t> asked;
    asked.reserve(pointers.size());
    for (const std::uint16_t device : pointers) {
        asked.push_back(xcb_input_xi_list_properties(m_connection, device));
    }
    std::vector<std::uint16_t> physical;
    for (std::size_t i = 0; i < pointers.size(); ++i) {
        const XcbReply<xcb_input_xi_list_properties_reply_t> properties(
            xcb_input_xi_list_properties_reply(m_connection, asked[i], nullptr));
        if (!properties) {
            continue; // gone meanwhile
        }
        const xcb_atom_t* names = xcb_input_xi_list_properties_properties(properties.get());
        const xcb_atom_t* end = names + xcb_input_xi_list_properties_properties_length(properties.get());
        if (m_xtestDevice == XCB_ATOM_NONE || std::find(names, end, m_xtestDevice) == end) {
            physical.push_back(pointers[i]);
        }
    }
    for (const std::uint16_t device : m_physical) {
        if (std::find(physical.begin(), physical.end(), device) == physical.end()) {
            const DeviceMask none = deviceMask(device, 0);
            xcb_input_xi_select_events(m_connection, m_root, 1, &none.head);
        }
    }
    for (const std::uint16_t device : physical) {
        const DeviceMask raw = deviceMask(device, XCB_INPUT_XI_EVENT_MASK_RAW_MOTION);
        xcb_input_xi_select_events(m_connection, m_root, 1, &raw.head);
    }
    m_physical = std::move(physical);
}

void X11MouseBrake::begin() {
    if (!available()) {
        return;
    }
    if (m_depth++ == 0) {
        select(true);
    }
    readArrived();
    forgetQuery();
    m_shown.clear();
    // Where the user left the pointer counts as the run's own until its first move.
    if (m_moves != nullptr) {
        const XcbReply<xcb_query_pointer_reply_t> where(
            xcb_query_pointer_reply(m_moves, xcb_query_pointer(m_moves, m_root), nullptr));
        if (where) {
            m_shown.add({where->root_x, where->root_y});
            m_lastShown = {where->root_x, where->root_y};
        }
    }
    m_moved = false;
}

void X11MouseBrake::forgetQuery() {
    if (m_queryPending) {
        xcb_discard_reply(m_moves, m_query);
        m_queryPending = false;
    }
}

void X11MouseBrake::queryPointer() {
    if (m_moves == nullptr) {
        return;
    }
    if (m_queryPending) {
        void* answer = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (xcb_poll_for_reply(m_moves, m_query, &answer, &error) == 0) {
            return; // not come yet
        }
        m_queryPending = false;
        const XcbReply<xcb_query_pointer_reply_t> where(static_cast<xcb_query_pointer_reply_t*>(answer));
        const XcbReply<xcb_generic_error_t> failed(error);
        // The server answers after every move sent before the question: the pointer is at the last of
        // them, unless a hand moved it.
        const Point at = where ? Point{where->root_x, where->root_y} : m_queryExpected;
        if (!(at == m_queryExpected) && !m_shown.contains(at)) {
            m_moved = true;
            return;
        }
    }
    m_queryExpected = m_lastShown;
    // Not flushed: the question goes out with the click that follows it, in one write.
    m_query = xcb_query_pointer(m_moves, m_root).sequence;
    m_queryPending = true;
}

void X11MouseBrake::end() {
    if (!available() || m_depth == 0) {
        return;
    }
    if (--m_depth == 0) {
        forgetQuery();
        select(false);
        readArrived();
        m_shown.clear();
    }
}

void X11MouseBrake::movingTo(Point point) {
    if (m_depth == 0) {
        return;
    }
    // The run's moves are sent as 16-bit protocol coordinates, and the server keeps them on the screen.
    const Point sent{protocolCoordinate(point.x), protocolCoordinate(point.y)};
    m_lastShown = {std::clamp(sent.x, 0, std::max(0, m_screenWidth - 1)),
                   std::clamp(sent.y, 0, std::max(0, m_screenHeight - 1))};
    m_shown.add(m_lastShown);
}

bool X11MouseBrake::userMoved() {
    if (m_depth > 0 && !m_moved) {
        readArrived();
        if (!m_moved) {
            queryPointer();
        }
    }
    return m_moved;
}

void X11MouseBrake::readArrived() {
    while (const XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(m_connection)}) {
        if ((event->response_type & 0x7f) != XCB_GE_GENERIC || m_depth == 0) {
            continue;
        }
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event.get());
        if (generic->extension != m_opcode) {
            continue;
        }
        if (generic->event_type == XCB_INPUT_RAW_MOTION) {
            // A physical device moved: a hand on it.
            m_moved = true;
        } else if (generic->event_type == XCB_INPUT_HIERARCHY) {
            selectPhysicalPointers(); // a mouse plugged in, or out
        }
    }
}

} // namespace murivo::platform::x11
