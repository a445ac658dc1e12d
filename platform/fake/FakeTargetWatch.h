#pragma once

#include "platform/TargetWatch.h"

#include <functional>
#include <string>
#include <vector>

namespace murivo::platform::fake {

// A program drawn in that the test plays: each input sent and each wait for it goes into the log
// ("sent click 10,20", "sent press 3,4", "sent move 4,4", "sent release 4,4", "handled"), and the test
// says how each wait ends. Nothing is logged without a log.
class FakeTargetWatch final : public TargetWatch {
public:
    explicit FakeTargetWatch(std::vector<std::string>* log = nullptr)
        : m_log(log) {}

    void begin() override {
        ++m_depth;
        m_pending = false;
    }
    void end() override { --m_depth; }
    void sent(Input input, Point where) override {
        static const char* const names[] = {"click", "press", "move", "release"};
        m_pending = true;
        write(std::string("sent ") + names[int(input)] + " " + std::to_string(where.x) + "," +
              std::to_string(where.y));
    }
    Answer waitHandled() override {
        if (!m_pending) {
            return Answer::Nothing;
        }
        m_pending = false;
        const int wait = m_waits++;
        if (m_duringWait) {
            m_duringWait(wait);
        }
        const Answer answer = m_unanswered(wait) ? Answer::Unanswered : Answer::Handled;
        write(answer == Answer::Handled ? "handled" : "unanswered");
        return answer;
    }

    // Which waits (from 0) the program leaves unanswered.
    void setUnanswered(std::function<bool(int wait)> unanswered) { m_unanswered = std::move(unanswered); }
    // Something the test does while the program handles the n-th wait (the clock is the test's).
    void setDuringWait(std::function<void(int wait)> action) { m_duringWait = std::move(action); }
    int depth() const { return m_depth; }
    int waits() const { return m_waits; }

private:
    void write(std::string line) {
        if (m_log != nullptr) {
            m_log->push_back(std::move(line));
        }
    }

    std::vector<std::string>* m_log;
    int m_depth = 0;
    int m_waits = 0;
    bool m_pending = false;
    std::function<bool(int)> m_unanswered = [](int) { return false; };
    std::function<void(int)> m_duringWait;
};

} // namespace murivo::platform::fake
