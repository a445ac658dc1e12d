#pragma once

#include "tests/support/XClient.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace murivo::bench {

using Clock = std::chrono::steady_clock;

// One button event as the recording window received it, with the moment it was read.
struct ReceivedEvent {
    test::ButtonEvent event;
    Clock::time_point at;
};

// A window of another program that records every button press and release it receives. A thread of
// its own reads the events as they come, so that none waits in the server however many are sent.
class Recorder : public test::ClickRecorder {
public:
    Recorder(int x, int y, int width, int height);
    ~Recorder() override;

    // Forgets what was received and waits for count events from now on.
    void expect(std::size_t count);
    // True once the expected events have all arrived; gives up after the timeout.
    bool waitForAll(std::chrono::milliseconds timeout);
    // What arrived since expect().
    std::vector<ReceivedEvent> received() const;

private:
    void read();

    xcb_atom_t m_stopAtom = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<ReceivedEvent> m_received;
    std::size_t m_expected = 0;
    std::thread m_reader;
};

} // namespace murivo::bench
