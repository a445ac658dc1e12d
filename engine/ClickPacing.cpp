/*
 * Paces clicks from one stored moment, m_from, which startRun sets before a run's first wait.
 */
#include "engine/ClickPacing.h"

#include <algorithm>

namespace murivo {

void ClickPacing::startRun(Delay& delay) {
    m_from = delay.now();
}

platform::Answer ClickPacing::waitBeforeClick(Delay& delay, platform::TargetWatch& target) {
    delay.reseed();
    const int ms = delay.draw();
    const platform::Answer answer = target.waitHandled();
    delay.sleepUntil(m_from + std::chrono::milliseconds(ms));
    // Read afresh, not advanced by ms, so a late click does not shorten the next wait.
    m_from = delay.now();
    return answer;
}

void ClickPacing::restart(Delay& delay) {
    m_from = delay.now();
}

void ClickPacing::pumped(Delay& delay, Moment start) {
    const Moment end = delay.now();
    if (end - start > longestWait) {
        // A pump of exactly 9 ms leaves m_from alone; max never moves it back.
        m_from = std::max(m_from, end);
    }
}

ClickPacing& sharedClickPacing() {
    static ClickPacing shared;
    return shared;
}

} // namespace murivo
