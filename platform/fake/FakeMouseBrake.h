#pragma once

#include "platform/MouseBrake.h"

namespace murivo::platform::fake {

// A brake whose user is the test: userMoves() is a hand on the mouse. It keeps what the run told it.
class FakeMouseBrake final : public MouseBrake {
public:
    void begin() override {
        ++m_depth;
        ++m_begins;
        m_moved = false;
    }
    void end() override { --m_depth; }
    void movingTo(Point point) override { m_lastOwnMove = point; }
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
    int begins() const { return m_begins; }
    int questions() const { return m_questions; }
    Point lastOwnMove() const { return m_lastOwnMove; }

private:
    int m_depth = 0;
    int m_begins = 0;
    int m_questions = 0;
    int m_handAtQuestion = -1;
    bool m_moved = false;
    Point m_lastOwnMove;
};

} // namespace murivo::platform::fake
