#pragma once

#include "platform/MouseBrake.h"

namespace murivo::platform::fake {

// A brake whose user is the test: userMoves() is a hand on the mouse.
class FakeMouseBrake final : public MouseBrake {
public:
    void begin() override {
        ++m_depth;
        m_moved = false;
    }
    void end() override { --m_depth; }
    void movingTo(Point /*point*/) override {}
    bool userMoved() override {
        if (m_questions++ == m_handAtQuestion) {
            userMoves();
        }
        return m_moved;
    }

    // The user moves the mouse; the watch sees it from its next question on, if it is watching.
    void userMoves() { m_moved = m_depth > 0; }
    // The same, just before the n-th question (from 0) is answered.
    void userMovesAtQuestion(int n) { m_handAtQuestion = n; }
    int depth() const { return m_depth; }
    int questions() const { return m_questions; }

private:
    int m_depth = 0;
    int m_questions = 0;
    int m_handAtQuestion = -1;
    bool m_moved = false;
};

} // namespace murivo::platform::fake
