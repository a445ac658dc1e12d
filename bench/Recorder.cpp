/*
 * Lays out clicks at known points and checks that the recorder got them back whole and in order. A
 * caller announces the number of events with expect(), sends the clicks, waits for as long as
 * patience() allows, and passes the outcome to checkClicks(), which turns the arrival times into
 * rates.
 */
#include "bench/Recorder.h"

namespace murivo::bench {

// The order matters: sync and collect bring in late events first, so that clear() removes them and
// they cannot count towards the new round.
void Recorder::expect(std::size_t count) {
    sync();
    collect(); // whatever the server sent before this belongs to no one
    clear();
    m_expected = count;
}

// Events and times are paired by index, stopping at the shorter list.
std::vector<ReceivedEvent> Recorder::received() const {
    const std::vector<test::ButtonEvent> all = events();
    const std::vector<Clock::time_point> at = handledAt();
    std::vector<ReceivedEvent> result;
    result.reserve(all.size());
    for (std::size_t i = 0; i < all.size() && i < at.size(); ++i) {
        result.push_back({all[i], at[i]});
    }
    return result;
}

// Points run left to right, then down a row. In an area 1500 wide starting at (50, 50), click 1501
// lands on (51, 51). The area must not be empty, as its width is a divisor.
std::vector<QPoint> clickPoints(int count, const QRect& area) {
    std::vector<QPoint> points;
    points.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        points.emplace_back(area.left() + i % area.width(), area.top() + i / area.width());
    }
    return points;
}

// Needs at least one point. The rates are set only when every click matches.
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
    // Timed from the first release to the last, so one click fewer is counted: 1001 clicks over
    // 0.5 s give 2000 a second. A single click has no span and gives 0.
    const double span = seconds(events.back().at - events[1].at);
    round.ok = true;
    round.steady = span > 0 ? double(points.size() - 1) / span : 0;
    round.received = double(points.size()) / seconds(events.back().at - start);
    return round;
}

std::chrono::milliseconds patience(std::size_t clicks) {
    // 1000 clicks get 35 seconds.
    return std::chrono::milliseconds(30000 + 5 * std::int64_t(clicks));
}

} // namespace murivo::bench
