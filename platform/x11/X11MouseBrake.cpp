#include "platform/x11/X11MouseBrake.h"

#include "platform/x11/XcbReply.h"

#include <xcb/xinput.h>

#include <algorithm>
#include <limits>

namespace murivo::platform::x11 {

namespace {

// The run's moves are sent as 16-bit protocol coordinates, and come back as such.
std::int16_t protocolCoordinate(int value) {
    return static_cast<std::int16_t>(std::clamp<int>(value, std::numeric_limits<std::int16_t>::min(),
                                                     std::numeric_limits<std::int16_t>::max()));
}

// Own moves kept at most; far more than a run sends between two questions.
constexpr std::size_t mostOwnMoves = 4096;

} // namespace

X11MouseBrake::X11MouseBrake(const char* displayName) {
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
                motion ? std::uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_MOTION) : 0u};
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
    m_ownMoves.clear();
    m_moved = false;
}

void X11MouseBrake::end() {
    if (!available() || m_depth == 0) {
        return;
    }
    if (--m_depth == 0) {
        select(false);
        readArrived();
        m_ownMoves.clear();
    }
}

void X11MouseBrake::movingTo(Point point) {
    if (m_depth == 0) {
        return;
    }
    if (m_ownMoves.size() >= mostOwnMoves) {
        m_ownMoves.pop_front();
    }
    m_ownMoves.emplace_back(protocolCoordinate(point.x), protocolCoordinate(point.y));
}

bool X11MouseBrake::userMoved() {
    if (m_depth > 0 && !m_moved) {
        readArrived();
    }
    return m_moved;
}

void X11MouseBrake::readArrived() {
    while (const XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(m_connection)}) {
        if ((event->response_type & 0x7f) != XCB_GE_GENERIC) {
            continue;
        }
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event.get());
        if (generic->extension != m_opcode || generic->event_type != XCB_INPUT_RAW_MOTION) {
            continue;
        }
        auto* motion = reinterpret_cast<xcb_input_raw_motion_event_t*>(event.get());
        // Motion with a new x and y, as the run's own moves are, can be its own; any other is the user's.
        const std::uint32_t* valuators = xcb_input_raw_button_press_valuator_mask(motion);
        const int values = xcb_input_raw_button_press_axisvalues_raw_length(motion);
        bool own = false;
        if (motion->valuators_len > 0 && (valuators[0] & 3u) == 3u && values >= 2) {
            const xcb_input_fp3232_t* raw = xcb_input_raw_button_press_axisvalues_raw(motion);
            if (raw[0].frac == 0 && raw[1].frac == 0) {
                const auto at =
                    std::find(m_ownMoves.begin(), m_ownMoves.end(),
                              std::pair{std::int16_t(raw[0].integral), std::int16_t(raw[1].integral)});
                if (at != m_ownMoves.end() && raw[0].integral == at->first && raw[1].integral == at->second) {
                    m_ownMoves.erase(m_ownMoves.begin(), at + 1); // the moves before it came back already
                    own = true;
                }
            }
        }
        if (!own && m_depth > 0) {
            m_moved = true;
        }
    }
}

} // namespace murivo::platform::x11
