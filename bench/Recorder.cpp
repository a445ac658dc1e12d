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

Recorder::Recorder(int x, int y, int width, int height, Motions motions, const char* display)
    : ClickRecorder(x, y, width, height, motions, display) {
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
        test::ButtonEvent received;
        if (type == XCB_BUTTON_PRESS || type == XCB_BUTTON_RELEASE) {
            const auto* button = reinterpret_cast<const xcb_button_press_event_t*>(event.get());
            received = {type == XCB_BUTTON_PRESS, button->detail, button->root_x, button->root_y};
        } else if (type == XCB_MOTION_NOTIFY) {
            const auto* motion = reinterpret_cast<const xcb_motion_notify_event_t*>(event.get());
            received = {false, 0, motion->root_x, motion->root_y, true};
        } else {
            continue;
        }
        const std::lock_guard lock(m_mutex);
        m_received.push_back({received, at});
        if (m_received.size() == m_expected) {
            m_arrived.notify_all();
        }
    }
}

std::vector<QPoint> clickPoints(int count, const QRect& area) {
    std::vector<QPoint> points;
    points.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        points.emplace_back(area.left() + i % area.width(), area.top() + i / area.width());
    }
    return points;
}

ClickRound checkClicks(const Recorder& recorder, const std::vector<QPoint>& points, Clock::time_point start,
                       bool complete) {
    ClickRound round;
    const std::vector<ReceivedEvent> events = recorder.received();
    if (!complete || events.size() != 2 * points.size()) {
        round.problem =
            QStringLiteral("%1 of %2 button events received").arg(events.size()).arg(2 * points.size());
        return round;
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
        const test::ButtonEvent& down = events[2 * i].event;
        const test::ButtonEvent& up = events[2 * i + 1].event;
        const QPoint at = points[i];
        if (!down.press || up.press || down.button != 1 || up.button != 1 || down.x != at.x() ||
            down.y != at.y() || up.x != at.x() || up.y != at.y()) {
            round.problem = QStringLiteral("click %1 arrived as press %2 at %3,%4 / release %5 at %6,%7")
                                .arg(i)
                                .arg(down.button)
                                .arg(down.x)
                                .arg(down.y)
                                .arg(up.button)
                                .arg(up.x)
                                .arg(up.y);
            return round;
        }
    }
    const double span = seconds(events.back().at - events[1].at);
    round.ok = true;
    round.steady = span > 0 ? double(points.size() - 1) / span : 0;
    round.received = double(points.size()) / seconds(events.back().at - start);
    return round;
}

std::chrono::milliseconds patience(std::size_t clicks) {
    return std::chrono::milliseconds(30000 + 5 * std::int64_t(clicks));
}

} // namespace murivo::bench
