#pragma once

#include "engine/RunSeam.h"

#include <chrono>
#include <cstdint>

namespace murivo {

// The delay before each click: a linear congruential generator reseeded from the monotonic clock's
// low 32 bits before every draw, and waits on the monotonic clock that end at their moment.
class SystemDelay final : public Delay {
public:
    void reseed() override;
    int draw() override;
    Moment now() override;
    void sleepUntil(Moment deadline) override;

    // The generator's next state and the number below ten it gives, for a seed.
    static std::uint32_t next(std::uint32_t seed) { return seed * 134775813u + 1u; }
    static int below10(std::uint32_t state) { return int((std::uint64_t(state) * 10u) >> 32); }

private:
    std::uint32_t m_seed = 0;
    // How late the system has lately ended a sleep.
    std::chrono::nanoseconds m_lateness{std::chrono::microseconds(200)};
};

} // namespace murivo
