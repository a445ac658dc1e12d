#pragma once

#include "bench/Table.h"
#include "tests/support/XClient.h"

#include <QPoint>
#include <QRect>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace murivo::bench {

// One button event as the recording window received it, with the moment it was read.
struct ReceivedEvent {
    test::ButtonEvent event;
    Clock::time_point at;
};

// A window of another program that records every button press and release it receives (and, when
// asked, every motion with a button held). A thread of its own reads the events as they come, so that
// none waits in the server however many are sent.
class Recorder : public test::ClickRecorder {
public:
    Recorder(int x, int y, int width, int height, Motions motions = Motions::Ignored)
        : ClickRecorder(x, y, width, height, motions) {}

    // Forgets what was received and waits for count events from now on.
    void expect(std::size_t count);
    // True once the expected events have all arrived; gives up after the timeout.
    bool waitForAll(std::chrono::milliseconds timeout) const { return waitForEvents(m_expected, timeout); }
    // What arrived since expect().
    std::vector<ReceivedEvent> received() const;

private:
    std::size_t m_expected = 0;
};

// How a round of clicks arrived.
struct ClickRound {
    bool ok = false;
    QString problem;
    double received = 0; // clicks per second, from the start of the sender to the last event received
    double steady = 0;   // clicks per second between the first and the last completed click
};

// count distinct points of the area, row by row.
std::vector<QPoint> clickPoints(int count, const QRect& area);
// Checks what the recorder received against one click (press and release of button 1) per point, in
// order; complete says whether every expected event came in time.
ClickRound checkClicks(const Recorder& recorder, const std::vector<QPoint>& points, Clock::time_point start,
                       bool complete);
// How long to wait for that many clicks to arrive.
std::chrono::milliseconds patience(std::size_t clicks);

} // namespace murivo::bench
