#include "platform/x11/X11MouseBrake.h"

#include "platform/x11/X11Pointer.h"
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
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screenNumber && roots.rem > 0; ++i) {
        xcb_screen_next(&roots);
    }
    m_root = roots.data->root;
    m_screenWidth = roots.data->width_in_pixels;
    m_screenHeight = roots.data->height_in_pixels;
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
}

X11MouseBrake::~X11MouseBrake() {
    if (m_connection != nullptr) {
        xcb_disconnect(m_connection);
    }
}

void X11MouseBrake::select(bool motion) {
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
                motion ? std::uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | XCB_INPUT_XI_EVENT_MASK_MOTION)
                       : 0u};
    const XcbReply<xcb_generic_error_t> error(xcb_request_check(
        m_connection, xcb_input_xi_select_events_checked(m_connection, m_root, 1, &selection.head)));
    if (error) {
        m_opcode = 0; // the server would not report motion: the brake stays off
    }
}

void X11MouseBrake::begin() {
    if (!available()) {
        return;
    }
    if (m_depth++ == 0) {
        select(true); // a round trip: everything the server sent before is here now
    }
    readArrived();
    forgetQuery();
    m_sent.clear();
    m_shown.clear();
    // Where the user left the pointer counts as the run's own until its first move.
    if (m_moves != nullptr) {
        const XcbReply<xcb_query_pointer_reply_t> where(
            xcb_query_pointer_reply(m_moves, xcb_query_pointer(m_moves, m_root), nullptr));
        if (where) {
            m_sent.add({where->root_x, where->root_y});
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
    m_query = xcb_query_pointer(m_moves, m_root).sequence;
    m_queryPending = true;
    xcb_flush(m_moves);
}

void X11MouseBrake::end() {
    if (!available() || m_depth == 0) {
        return;
    }
    if (--m_depth == 0) {
        forgetQuery();
        select(false);
        readArrived();
        m_sent.clear();
        m_shown.clear();
    }
}

void X11MouseBrake::movingTo(Point point) {
    if (m_depth == 0) {
        return;
    }
    // The run's moves are sent as 16-bit protocol coordinates, and come back as such.
    const Point sent{protocolCoordinate(point.x), protocolCoordinate(point.y)};
    m_sent.add(sent);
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
        if (generic->event_type == XCB_INPUT_MOTION) {
            // The pointer itself moved (by a mouse, or warped): its place on the screen.
            const auto* motion = reinterpret_cast<const xcb_input_motion_event_t*>(event.get());
            if (!m_shown.report({motion->root_x >> 16, motion->root_y >> 16})) {
                m_moved = true;
            }
        } else if (generic->event_type == XCB_INPUT_RAW_MOTION) {
            // A device moved: motion with a new x and y, as the run's own moves are, can be its own.
            auto* motion = reinterpret_cast<xcb_input_raw_motion_event_t*>(event.get());
            const std::uint32_t* valuators = xcb_input_raw_button_press_valuator_mask(motion);
            const int values = xcb_input_raw_button_press_axisvalues_raw_length(motion);
            bool own = false;
            if (motion->valuators_len > 0 && (valuators[0] & 3u) == 3u && values >= 2) {
                const xcb_input_fp3232_t* raw = xcb_input_raw_button_press_axisvalues_raw(motion);
                own =
                    raw[0].frac == 0 && raw[1].frac == 0 && m_sent.report({raw[0].integral, raw[1].integral});
            }
            if (!own) {
                m_moved = true;
            }
        }
    }
}

} // namespace murivo::platform::x11
