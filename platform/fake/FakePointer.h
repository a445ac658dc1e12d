#pragma once

#include "platform/Pointer.h"

#include <string>
#include <vector>

namespace murivo::platform::fake {

// Records each pointer call as a line of text: "move 10,20", "down", "up".
class FakePointer final : public Pointer {
public:
    explicit FakePointer(std::vector<std::string>& log)
        : m_log(log) {}
    void moveTo(int x, int y) override {
        m_position = {x, y};
        m_log.push_back("move " + std::to_string(x) + "," + std::to_string(y));
    }
    void leftDown() override { m_log.emplace_back("down"); }
    void leftUp() override { m_log.emplace_back("up"); }
    Point position() override { return m_position; }
    // Puts the cursor somewhere without recording a move, as a user's hand would.
    void place(Point where) { m_position = where; }

private:
    std::vector<std::string>& m_log;
    Point m_position;
};

} // namespace murivo::platform::fake
