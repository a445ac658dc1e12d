#include "bench/Recorder.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace murivo::bench {

namespace {
struct Free {
    void operator()(void* p) const { std::free(p); }
};
template <class T> using Owned = std::unique_ptr<T, Free>;
} // namespace

Recorder::Recorder(int x, int y, int width, int height)
    : ClickRecorder(x, y, width, height) {
    if (!connected()) {
        return;
    }
    const char name[] = "MURIVO_BENCH_STOP";
    Owned<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, sizeof(name) - 1, name), nullptr));
    m_stopAtom = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    m_received.reserve(1 << 20);
    m_reader = std::thread([this] { read(); });
}

Recorder::~Recorder() {
    if (!m_reader.joinable()) {
        return;
    }
    // The reader wakes up on a message to its own window.
    xcb_client_message_event_t stop;
    std::memset(&stop, 0, sizeof(stop));
    stop.response_type = XCB_CLIENT_MESSAGE;
    stop.format = 32;
    stop.window = window();
    stop.type = m_stopAtom;
    xcb_send_event(m_connection, 0, window(), XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&stop));
    xcb_flush(m_connection);
    m_reader.join();
}

void Recorder::expect(std::size_t count) {
    sync(); // whatever the server sent before this belongs to no one
    const std::lock_guard lock(m_mutex);
    m_received.clear();
    m_expected = count;
}

bool Recorder::waitForAll(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_arrived.wait_for(lock, timeout, [this] { return m_received.size() >= m_expected; });
}

std::vector<ReceivedEvent> Recorder::received() const {
    const std::lock_guard lock(m_mutex);
    return m_received;
}

void Recorder::read() {
    while (Owned<xcb_generic_event_t> event{xcb_wait_for_event(m_connection)}) {
        const Clock::time_point at = Clock::now();
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CLIENT_MESSAGE &&
            reinterpret_cast<const xcb_client_message_event_t*>(event.get())->type == m_stopAtom) {
            return;
        }
        if (type != XCB_BUTTON_PRESS && type != XCB_BUTTON_RELEASE) {
            continue;
        }
        const auto* button = reinterpret_cast<const xcb_button_press_event_t*>(event.get());
        const std::lock_guard lock(m_mutex);
        m_received.push_back(
            {{type == XCB_BUTTON_PRESS, button->detail, button->root_x, button->root_y}, at});
        if (m_received.size() == m_expected) {
            m_arrived.notify_all();
        }
    }
}

} // namespace murivo::bench
