#include "engine/SystemDelay.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace murivo {

void SystemDelay::reseed() {
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    m_seed = static_cast<std::uint32_t>(ticks);
}

int SystemDelay::draw() {
    m_seed = next(m_seed);
    return below10(m_seed);
}

SystemDelay::Moment SystemDelay::now() {
    return std::chrono::steady_clock::now();
}

// A sleep ends when the system next runs the thread after its deadline, often a tenth of a
// millisecond late and now and then a whole one. The wait therefore sleeps until shortly before its
// deadline, by as much as sleeps were late lately, and watches the clock for the rest.
void SystemDelay::sleepUntil(Moment deadline) {
    using namespace std::chrono;
    constexpr nanoseconds mostLateness = milliseconds(1);
    const steady_clock::time_point start = steady_clock::now();
    if (start >= deadline) {
        return;
    }
    const steady_clock::time_point wake = deadline - m_lateness;
    if (wake > start) { // else the deadline is closer than a sleep's lateness: only the clock is watched
        std::this_thread::sleep_until(wake);
        const nanoseconds late =
            std::min(duration_cast<nanoseconds>(steady_clock::now() - wake), mostLateness);
        // Up at once to a larger lateness, slowly down to a smaller one.
        m_lateness = late > m_lateness ? late : m_lateness - (m_lateness - late) / 16;
    }
    // Giving the processor away here could cost a whole time slice on a busy machine.
    while (steady_clock::now() < deadline) {
    }
}

} // namespace murivo
