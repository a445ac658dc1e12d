/*
 * Drives an X server over xcb as another desktop program would, and records what input arrives at
 * a window. XClient sends keys, motions and buttons through XTEST and ends each with a round trip,
 * so the server has dealt with them on return. ClickRecorder builds on it: its constructor maps a
 * window and then starts a thread running read(), which handles events and stores them under
 * m_mutex, while the test's threads fetch copies under the same lock. A finished round trip does
 * not mean the recorder has handled the input, so collect() or waitForEvents() comes before
 * looking at the record.
 */
#include "tests/support/XClient.h"

#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace murivo::test {

namespace {
// xcb hands out replies, errors and events as malloc'ed blocks that the caller owns, so they must
// go back through free() and not through unique_ptr's default delete.
struct Free {
    void operator()(void* p) const { std::free(p); }
};
template <class T> using Owned = std::unique_ptr<T, Free>;
} // namespace

// xcb_connect returns an object even when it fails, so the error is asked for separately. After a
// failure m_screen stays null: check connected() before anything that uses root().
XClient::XClient(const char* display) {
    int screenNumber = 0;
    m_connection = xcb_connect(display, &screenNumber);
    if (xcb_connection_has_error(m_connection) != 0) {
        return;
    }
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // The setup lists the screens in order and the iterator starts at screen 0, so a display
    // ending in ".1" takes one step to reach its screen.
    for (int i = 0; i < screenNumber; ++i) {
        xcb_screen_next(&roots);
    }
    m_screen = roots.data;
}

XClient::~XClient() {
    if (m_connection != nullptr) {
        xcb_disconnect(m_connection);
    }
}

// The focus itself is of no interest. The server handles a connection's requests in order, so a
// reply to this one shows that all earlier ones are done; waiting for it also flushes the output
// buffer.
void XClient::sync() const {
    Owned<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

// The key table is fetched anew at each call, so a mapping changed by setKeysyms() is seen at
// once. When several keycodes carry the keysym the first is taken; 0 means that none does.
std::uint8_t XClient::keycodeOf(std::uint32_t keysym) const {
    std::unique_ptr<xcb_key_symbols_t, void (*)(xcb_key_symbols_t*)> symbols(
        xcb_key_symbols_alloc(m_connection), xcb_key_symbols_free);
    Owned<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(symbols.get(), keysym));
    return codes ? codes.get()[0] : 0;
}

void XClient::tapKey(std::uint32_t keysym) {
    const std::uint8_t code = keycodeOf(keysym);
    // For XTEST the time is a delay before the event, and XCB_CURRENT_TIME is 0, so the input
    // happens at once.
    xcb_test_fake_input(m_connection, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
}

// The keycode is looked up here and again in releaseKey(), so the mapping must not change between
// the two, or a different key would be let up.
void XClient::pressKey(std::uint32_t keysym) {
    xcb_test_fake_input(m_connection, XCB_KEY_PRESS, keycodeOf(keysym), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
}

void XClient::releaseKey(std::uint32_t keysym) {
    xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, keycodeOf(keysym), XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                        0);
    sync();
}

void XClient::tapKeyWithControl(std::uint32_t keysym) {
    const std::uint8_t control = keycodeOf(0xffe3); // XK_Control_L
    const std::uint8_t code = keycodeOf(keysym);
    // Control goes down first and up last, so both events of the key itself carry the Control
    // modifier.
    xcb_test_fake_input(m_connection, XCB_KEY_PRESS, control, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(m_connection, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, control, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
}

std::vector<std::uint32_t> XClient::keysymsOf(std::uint8_t keycode) const {
    Owned<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        m_connection, xcb_get_keyboard_mapping(m_connection, keycode, 1), nullptr));
    if (!mapping) {
        return {};
    }
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    // The keysyms lie inside the reply, which is freed on return, hence the copy. Its length is
    // the keyboard's common width, so unused places are included as 0.
    return std::vector<std::uint32_t>(syms, syms + mapping->keysyms_per_keycode);
}

// The vector's size is sent as the number of keysyms per keycode, so the list keysymsOf() gave can
// be passed back unchanged to restore a key. The size must fit in one byte.
void XClient::setKeysyms(std::uint8_t keycode, const std::vector<std::uint32_t>& keysyms) {
    xcb_change_keyboard_mapping(m_connection, 1, keycode, std::uint8_t(keysyms.size()), keysyms.data());
    sync();
}

void XClient::movePointer(int x, int y) {
    // The detail 0 makes the position absolute on the root window; 1 would make it a step from the
    // present position.
    xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root(), std::int16_t(x),
                        std::int16_t(y), 0);
    sync();
}

void XClient::clickButton(int button) {
    xcb_test_fake_input(m_connection, XCB_BUTTON_PRESS, std::uint8_t(button), XCB_CURRENT_TIME, XCB_NONE, 0,
                        0, 0);
    xcb_test_fake_input(m_connection, XCB_BUTTON_RELEASE, std::uint8_t(button), XCB_CURRENT_TIME, XCB_NONE, 0,
                        0, 0);
    sync();
}

void XClient::pressButton(int button) {
    xcb_test_fake_input(m_connection, XCB_BUTTON_PRESS, std::uint8_t(button), XCB_CURRENT_TIME, XCB_NONE, 0,
                        0, 0);
    sync();
}

void XClient::releaseButton(int button) {
    xcb_test_fake_input(m_connection, XCB_BUTTON_RELEASE, std::uint8_t(button), XCB_CURRENT_TIME, XCB_NONE, 0,
                        0, 0);
    sync();
}

// The checked request makes its error come back here instead of in the event queue. The server
// refuses when another client already holds the same key and modifiers, which gives false. The
// modifiers must match exactly: a grab with 0 does not fire while NumLock is on.
bool XClient::grabKey(std::uint32_t keysym, std::uint16_t modifiers) {
    const xcb_void_cookie_t cookie = xcb_grab_key_checked(
        m_connection, 1, root(), modifiers, keycodeOf(keysym), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    Owned<xcb_generic_error_t> error(xcb_request_check(m_connection, cookie));
    return !error;
}

bool XClient::ownSelection(const char* name) {
    Owned<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    if (!atom) {
        return false;
    }
    // A selection needs a window as its owner. This one is never mapped and lives until the
    // connection closes, which also gives up the selection.
    const xcb_window_t owner = xcb_generate_id(m_connection);
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, owner, root(), -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(m_connection, owner, atom->atom, XCB_CURRENT_TIME);
    // Setting the owner has no reply and may be ignored by the server, so success is judged by
    // asking who owns it now.
    Owned<xcb_get_selection_owner_reply_t> now(xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, atom->atom), nullptr));
    return now && now->owner == owner;
}

std::uint16_t XClient::modifierState() const {
    Owned<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, root()), nullptr));
    // The mask holds the pointer buttons beside the modifiers, which leftButtonDown() relies on. A
    // failed query reads as nothing held.
    return reply ? reply->mask : 0;
}

std::uint32_t XClient::propertyLength(xcb_window_t window, const char* name) const {
    Owned<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    if (!atom) {
        return 0;
    }
    // A length of 0 fetches no data, so bytes_after is the whole size in bytes: a property of 64
    // bytes gives 16 values. A missing property leaves it 0.
    Owned<xcb_get_property_reply_t> property(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
        nullptr));
    return property ? property->bytes_after / 4 : 0;
}

// The rectangle must lie within the root window. Otherwise the server refuses the request and the
// result is empty, so check the size before indexing.
std::vector<std::uint32_t> XClient::readRoot(int x, int y, int width, int height) const {
    std::vector<std::uint32_t> pixels;
    Owned<xcb_get_image_reply_t> image(
        xcb_get_image_reply(m_connection,
                            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root(), std::int16_t(x),
                                          std::int16_t(y), std::uint16_t(width), std::uint16_t(height), ~0u),
                            nullptr));
    if (!image) {
        return pixels;
    }
    // Xvfb at depth 24 stores 32-bit little-endian pixels 0x00RRGGBB.
    const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image.get()));
    // Four bytes a pixel leave no padding between rows: 10 by 2 pixels are 80 bytes and 20 values,
    // with pixel (x, y) at y * width + x.
    const int count = xcb_get_image_data_length(image.get()) / 4;
    pixels.assign(data, data + count);
    for (std::uint32_t& p : pixels) {
        // The top byte carries no colour; clearing it lets values be compared directly with
        // 0xRRGGBB.
        p &= 0xFFFFFF;
    }
    return pixels;
}

namespace {

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    Owned<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    return atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

ClickRecorder::ClickRecorder(int x, int y, int width, int height, Motions motions, Behaviour behaviour,
                             const char* display)
    : XClient(display)
    , m_x(x)
    , m_y(y)
    , m_behaviour(behaviour) {
    if (!connected()) {
        return;
    }
    m_protocols = internAtom(m_connection, "WM_PROTOCOLS");
    m_ping = internAtom(m_connection, "_NET_WM_PING");
    m_marker = internAtom(m_connection, "MURIVO_TEST_HANDLED");
    m_window = xcb_generate_id(m_connection);
    // The values must follow the order of the mask bits: background, override-redirect, events.
    // Override-redirect keeps a window manager from moving or framing the window, so m_x and m_y
    // stay its true root position. The structure events bring the DestroyNotify that ends read().
    const std::uint32_t values[] = {
        m_screen->white_pixel, 1,
        XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_EXPOSURE |
            XCB_EVENT_MASK_STRUCTURE_NOTIFY |
            (motions == Motions::WhileButtonHeld ? std::uint32_t(XCB_EVENT_MASK_BUTTON_MOTION) : 0u)};
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, root(), std::int16_t(x), std::int16_t(y),
                      std::uint16_t(width), std::uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      m_screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK,
                      values);
    const char title[] = "Click recorder";
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof(title) - 1, title);
    if (m_behaviour.answersPings) {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, m_protocols, XCB_ATOM_ATOM, 32, 1,
                            &m_ping);
    }
    m_gc = xcb_generate_id(m_connection);
    const std::uint32_t black = m_screen->black_pixel;
    xcb_create_gc(m_connection, m_gc, m_window, XCB_GC_FOREGROUND, &black);
    xcb_map_window(m_connection, m_window);
    sync();
    // Wait until the server has mapped it.
    for (int i = 0; i < 200; ++i) {
        // Each try waits for a reply, which paces the loop. After 200 tries the constructor goes
        // on even if the window is not viewable.
        Owned<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, m_window), nullptr));
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
            break;
        }
    }
    // Started last, because read() uses the atoms, the window and the graphics context set up
    // above.
    m_reader = std::thread([this] { read(); });
}

ClickRecorder::~ClickRecorder() {
    if (m_reader.joinable()) {
        // The reader ends with the window.
        xcb_destroy_window(m_connection, m_window);
        // Nothing here waits for a reply, so without the flush the request could stay in the
        // buffer and the join would never end. Events queued before the DestroyNotify are still
        // handled first, each with its lateBy delay.
        xcb_flush(m_connection);
        m_reader.join();
    } else if (m_window != 0 && connected()) {
        xcb_destroy_window(m_connection, m_window);
        xcb_flush(m_connection);
    }
}

void ClickRecorder::focus() {
    xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, m_window, XCB_CURRENT_TIME);
    sync();
}

void ClickRecorder::draw(int rootX, int rootY) {
    // Events carry root coordinates but drawing is relative to the window: with the window at
    // 100,50 a press at 130,70 is drawn at 30,20. The caller flushes.
    const xcb_point_t point{std::int16_t(rootX - m_x), std::int16_t(rootY - m_y)};
    xcb_poly_point(m_connection, XCB_COORD_MODE_ORIGIN, m_window, m_gc, 1, &point);
}

// Runs on m_reader until the window is destroyed or the connection breaks, when xcb_wait_for_event
// returns null.
void ClickRecorder::read() {
    while (Owned<xcb_generic_event_t> event{xcb_wait_for_event(m_connection)}) {
        // The delay comes before the event is looked at, so it holds back pings and collect()'s
        // markers just like clicks.
        if (m_behaviour.lateBy.count() > 0) {
            std::this_thread::sleep_for(m_behaviour.lateBy);
        }
        // The top bit marks events sent by a client. Without the mask a sent client message would
        // read 161 instead of 33 and the markers would be missed.
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_DESTROY_NOTIFY) {
            return;
        }
        if (type == XCB_CLIENT_MESSAGE) {
            auto* message = reinterpret_cast<xcb_client_message_event_t*>(event.get());
            if (message->type == m_marker) {
                const std::lock_guard lock(m_mutex);
                m_markersHandled = message->data.data32[0];
                m_handled.notify_all();
            } else if (message->type == m_protocols && message->data.data32[0] == m_ping &&
                       m_behaviour.answersPings) {
                // A ping is answered by sending the same message on to the root window, with the
                // window field changed to the root; the timestamp and the pinged window in its
                // data stay as they came.
                message->window = root();
                xcb_send_event(m_connection, 0, root(),
                               XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                               reinterpret_cast<const char*>(message));
                xcb_flush(m_connection);
                const std::lock_guard lock(m_mutex);
                ++m_pings;
            }
            continue;
        }
        ButtonEvent taken;
        std::uint16_t state = 0;
        if (type == XCB_BUTTON_PRESS || type == XCB_BUTTON_RELEASE) {
            const auto* button = reinterpret_cast<const xcb_button_press_event_t*>(event.get());
            taken = {type == XCB_BUTTON_PRESS, button->detail, button->root_x, button->root_y};
            state = button->state;
            if (taken.press && m_behaviour.readsPointerAtPress) {
                // Asked after the lateBy delay, so a pointer that moved on meanwhile gives its new
                // place. If the query fails, the event's own position stays.
                Owned<xcb_query_pointer_reply_t> pointer(
                    xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, root()), nullptr));
                if (pointer) {
                    taken.x = pointer->root_x;
                    taken.y = pointer->root_y;
                }
            }
        } else if (type == XCB_MOTION_NOTIFY) {
            const auto* motion = reinterpret_cast<const xcb_motion_notify_event_t*>(event.get());
            taken = {false, 0, motion->root_x, motion->root_y, true};
        } else {
            continue;
        }
        bool shown = m_behaviour.draws && (taken.press || taken.motion);
        if (taken.press) {
            // Counted from the window's creation, as clear() and take() leave m_presses alone.
            // With dropsOneIn 3 and dropsWithin 7, presses 2 and 5 (from 0) go undrawn, while 8 is
            // past the limit and is drawn. A dropped press is still recorded; only its point is
            // missing.
            const int press = m_presses++;
            if (m_behaviour.dropsOneIn > 0 && press < m_behaviour.dropsWithin &&
                press % m_behaviour.dropsOneIn == m_behaviour.dropsOneIn - 1) {
                shown = false;
            }
        }
        if (shown) {
            // Drawn and flushed before the event is recorded, so whoever waits for the event knows
            // its point has already been sent to the server.
            draw(taken.x, taken.y);
            xcb_flush(m_connection);
        }
        const std::lock_guard lock(m_mutex);
        // Both lists grow under one lock, so index i means the same event in events() and
        // handledAt(). m_pressStates has entries for presses alone and is indexed by press.
        m_events.push_back(taken);
        m_handledAt.push_back(std::chrono::steady_clock::now());
        if (taken.press) {
            m_pressStates.push_back(state);
        }
        m_handled.notify_all();
    }
}

// Input from another connection is covered only if the server had it before this call, so that
// client's sync() must have returned first. Without a reader thread there is nothing to wait for.
void ClickRecorder::collect() {
    if (!m_reader.joinable()) {
        return;
    }
    // A message to its own window comes after every event the server sent it before; once the program
    // has handled it, it has handled those.
    std::uint32_t marker = 0;
    {
        const std::lock_guard lock(m_mutex);
        marker = ++m_markersSent;
    }
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = m_window;
    message.type = m_marker;
    message.data.data32[0] = marker;
    // With an empty event mask the server delivers the message to the client that created the
    // window, which is this one, so it joins the queue that read() empties.
    xcb_send_event(m_connection, 0, m_window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(m_connection);
    std::unique_lock lock(m_mutex);
    // The signed difference keeps the order right when the counter wraps: handled 0 against marker
    // 0xFFFFFFFF gives 1, so it counts as reached. After 30 seconds the wait ends without telling
    // the caller.
    m_handled.wait_for(lock, std::chrono::seconds(30),
                       [&] { return std::int32_t(m_markersHandled - marker) >= 0; });
}

std::vector<ButtonEvent> ClickRecorder::events() const {
    const std::lock_guard lock(m_mutex);
    return m_events;
}

// The marker counters stay, since a collect() waiting on another thread depends on them. The count
// of pings goes on as well.
void ClickRecorder::clear() {
    const std::lock_guard lock(m_mutex);
    m_events.clear();
    m_handledAt.clear();
    m_pressStates.clear();
}

// Copying and emptying happen under one lock; events() followed by clear() would drop an event
// handled between the two.
std::vector<ButtonEvent> ClickRecorder::take() {
    const std::lock_guard lock(m_mutex);
    std::vector<ButtonEvent> taken;
    taken.swap(m_events);
    m_handledAt.clear();
    m_pressStates.clear();
    return taken;
}

std::vector<std::uint16_t> ClickRecorder::pressStates() const {
    const std::lock_guard lock(m_mutex);
    return m_pressStates;
}

std::vector<std::chrono::steady_clock::time_point> ClickRecorder::handledAt() const {
    const std::lock_guard lock(m_mutex);
    return m_handledAt;
}

// Counts what is in the record now, releases and motions included: five clicks need a count of 10.
// A clear() or take() starts it again from 0.
bool ClickRecorder::waitForEvents(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    return m_handled.wait_for(lock, timeout, [&] { return m_events.size() >= count; });
}

int ClickRecorder::pingsAnswered() const {
    const std::lock_guard lock(m_mutex);
    return m_pings;
}

QStringList ClickRecorder::pressPositions() const {
    QStringList result;
    for (const ButtonEvent& event : events()) {
        if (event.press) {
            result << QStringLiteral("%1,%2").arg(event.x).arg(event.y);
        }
    }
    return result;
}

QStringList ClickRecorder::log() const {
    QStringList result;
    for (const ButtonEvent& event : events()) {
        if (event.motion) {
            result << QStringLiteral("motion %1,%2").arg(event.x).arg(event.y);
        } else {
            result << QStringLiteral("%1 %2 %3,%4")
                          .arg(event.press ? QStringLiteral("press") : QStringLiteral("release"))
                          .arg(event.button)
                          .arg(event.x)
                          .arg(event.y);
        }
    }
    return result;
}

// An empty record gives true, so check the number of presses too. Motions and buttons other than 1
// give false, and so does a press whose position was read from a pointer that had moved away from
// the release's place.
bool ClickRecorder::pairedPressRelease() const {
    const std::vector<ButtonEvent> all = events();
    if (all.size() % 2 != 0) {
        return false;
    }
    for (std::size_t i = 0; i < all.size(); i += 2) {
        const ButtonEvent& down = all[i];
        const ButtonEvent& up = all[i + 1];
        if (!down.press || up.press || down.button != 1 || up.button != 1 || down.x != up.x ||
            down.y != up.y) {
            return false;
        }
    }
    return true;
}

} // namespace murivo::test
