#pragma once

#include "engine/RunSeam.h"

#include <chrono>
#include <thread>

namespace murivo::test {

// A delay that always draws the same time, on the system's clock, so a test controls how long a run takes.
class FixedDelay final : public Delay {
public:
    explicit FixedDelay(int ms)
        : m_ms(ms) {}
    void reseed() override {}
    int draw() override { return m_ms; }
    Moment now() override { return std::chrono::steady_clock::now(); }
    void sleepUntil(Moment moment) override { std::this_thread::sleep_until(moment); }

private:
    int m_ms;
};

} // namespace murivo::test
