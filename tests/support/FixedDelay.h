#pragma once

#include "engine/RunSeam.h"

#include <chrono>
#include <thread>

namespace murivo::test {

// A delay that always waits the same time, so a test controls how long a run takes.
class FixedDelay final : public Delay {
public:
    explicit FixedDelay(int ms)
        : m_ms(ms) {}
    void reseed() override {}
    int draw() override { return m_ms; }
    void sleep(int ms) override {
        if (ms > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        }
    }

private:
    int m_ms;
};

} // namespace murivo::test
