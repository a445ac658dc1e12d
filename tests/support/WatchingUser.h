#pragma once

#include "tests/support/XClient.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace murivo::test {

// Records clicks on its own thread while a run goes on, and presses a key once a number of presses
// has arrived, as a user watching the drawing would.
class WatchingUser {
public:
    enum class Control { Up, Held };
    WatchingUser(ClickRecorder& recorder, std::size_t afterPresses, std::uint32_t keysym,
                 Control control = Control::Up)
        : m_recorder(recorder)
        , m_withControl(control == Control::Held)
        , m_thread([this, afterPresses, keysym] {
            XClient keyboard;
            bool pressed = false;
            while (!m_stop) {
                m_recorder.collect();
                if (!pressed && m_recorder.pressPositions().size() >= qsizetype(afterPresses)) {
                    if (m_withControl) {
                        keyboard.tapKeyWithControl(keysym);
                    } else {
                        keyboard.tapKey(keysym);
                    }
                    pressed = true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }) {}
    ~WatchingUser() { stop(); }
    void stop() {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

private:
    ClickRecorder& m_recorder;
    bool m_withControl;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace murivo::test
