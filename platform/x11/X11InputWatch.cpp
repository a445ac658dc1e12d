/*
 * Watches for a key or button press by two routes that end in the same signal: raw events on the
 * private connection m_raw, and a timer that compares the present input state with the one taken
 * at start. The timer runs in both cases; with m_raw null it is the only route. Neither route ends
 * the watch by itself, so pressed() can come again and again until the receiver calls stop().
 */
#include "platform/x11/X11InputWatch.h"

#include "platform/x11/XcbReply.h"

#include <QSocketNotifier>

#include <xcb/xinput.h>

namespace murivo::platform::x11 {

namespace {
// In milliseconds. Where only the polling works, a press and release that both fall between two
// polls go unseen.
constexpr int pollInterval = 40;
// The pointer's mask carries modifier and lock states too; without this filter, CapsLock switching
// on would pass for a button.
constexpr std::uint16_t anyButton =
    XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3 | XCB_BUTTON_MASK_4 | XCB_BUTTON_MASK_5;
} // namespace

X11InputWatch::X11InputWatch(xcb_connection_t* connection, xcb_window_t root, QObject* parent)
    : QObject(parent)
    , m_connection(connection)
    , m_root(root) {
    m_poll.setInterval(pollInterval);
    connect(&m_poll, &QTimer::timeout, this, &X11InputWatch::checkInput);

    m_raw.reset(xcb_connect(nullptr, nullptr));
    // xcb_connect returns an object even when it fails, so the error is asked for rather than a
    // null pointer.
    if (xcb_connection_has_error(m_raw.get()) != 0) {
        m_raw.reset();
        return;
    }
    const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(m_raw.get(), &xcb_input_id);
    const XcbReply<xcb_input_xi_query_version_reply_t> version(xcb_input_xi_query_version_reply(
        m_raw.get(), xcb_input_xi_query_version(m_raw.get(), 2, 0), nullptr));
    if (xinput == nullptr || xinput->present == 0 || !version || version->major_version < 2) {
        m_raw.reset();
        return;
    }
    m_xinputOpcode = xinput->major_opcode;
    m_rawNotifier = new QSocketNotifier(xcb_get_file_descriptor(m_raw.get()), QSocketNotifier::Read, this);
    connect(m_rawNotifier, &QSocketNotifier::activated, this, &X11InputWatch::readRawInput);
}

X11InputWatch::~X11InputWatch() {
    delete m_rawNotifier; // before the connection whose socket it watches
}

void X11InputWatch::start() {
    // Taken before the round trip below: a key pressed during it and still held is new to the
    // first poll, even if its raw event is dropped.
    m_startedWith = inputState();
    selectRawInput(true);
    if (m_raw) {
        // Presses the server sent before now (the key that asked for what is watched, among them) are
        // not the next one: a round trip, then everything received up to it is dropped.
        const XcbReply<xcb_get_input_focus_reply_t> synced(
            xcb_get_input_focus_reply(m_raw.get(), xcb_get_input_focus(m_raw.get()), nullptr));
        while (const XcbReply<xcb_generic_event_t> stale{xcb_poll_for_queued_event(m_raw.get())}) {
        }
    }
    m_watching = true;
    m_poll.start();
}

void X11InputWatch::stop() {
    m_watching = false;
    m_poll.stop();
    selectRawInput(false);
}

void X11InputWatch::selectRawInput(bool on) {
    if (!m_raw) {
        return;
    }
    // The request reads the mask words straight after the header, here one, so both must lie
    // together in memory. A zero word ends the reporting.
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    } mask{
        {XCB_INPUT_DEVICE_ALL_MASTER, 1},
        on ? std::uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS)
           : 0u};
    xcb_input_xi_select_events(m_raw.get(), m_root, 1, &mask.head);
    xcb_flush(m_raw.get());
}

void X11InputWatch::readRawInput() {
    // Presses read in one go give a single signal, sent once the queue is empty.
    bool pressed = false;
    while (const XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(m_raw.get())}) {
        if ((event->response_type & 0x7f) != XCB_GE_GENERIC) {
            continue;
        }
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event.get());
        if (generic->extension != m_xinputOpcode) {
            continue;
        }
        if (generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
            pressed = true;
        } else if (generic->event_type == XCB_INPUT_RAW_KEY_PRESS) {
            const auto* key = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(generic);
            pressed =
                pressed || (key->flags & XCB_INPUT_KEY_EVENT_FLAGS_KEY_REPEAT) == 0; // a held key is one
        }
    }
    // Events already under way when stop() was called can still arrive; they are taken off the
    // queue without a signal.
    if (pressed && m_watching) {
        emit this->pressed();
    }
}

X11InputWatch::InputState X11InputWatch::inputState() const {
    InputState state;
    const XcbReply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr));
    // Without a reply the zeros stay, which read as nothing held.
    if (pointer) {
        state.buttons = pointer->mask & anyButton;
    }
    const XcbReply<xcb_query_keymap_reply_t> keymap(
        xcb_query_keymap_reply(m_connection, xcb_query_keymap(m_connection), nullptr));
    if (keymap) {
        std::copy(std::begin(keymap->keys), std::end(keymap->keys), state.keys.begin());
    }
    return state;
}

void X11InputWatch::checkInput() {
    // A press is a button or key down that was not already down when the watch started.
    const InputState now = inputState();
    // With button 1 held since the start (0x100) and button 3 now down as well (0x500), 0x400
    // remains: a press.
    bool pressed = (now.buttons & ~m_startedWith.buttons) != 0;
    for (std::size_t i = 0; i < now.keys.size() && !pressed; ++i) {
        pressed = (now.keys[i] & ~m_startedWith.keys[i]) != 0;
    }
    if (pressed) {
        emit this->pressed();
        return;
    }
    // A button or key released since then no longer counts as held.
    m_startedWith.buttons &= now.buttons;
    // Bits are only ever cleared here: a key held at the start and now up goes from 1 to 0, so its
    // next press counts.
    for (std::size_t i = 0; i < now.keys.size(); ++i) {
        m_startedWith.keys[i] &= now.keys[i];
    }
}

} // namespace murivo::platform::x11
