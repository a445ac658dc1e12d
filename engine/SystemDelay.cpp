#include "SystemDelay.h"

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

void SystemDelay::sleep(int ms) {
    if (ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

} // namespace murivo
