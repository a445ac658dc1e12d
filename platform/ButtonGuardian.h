#pragma once

#include "platform/Pointer.h"

#include <memory>

namespace murivo::platform {

// A small process of its own, started with the program, that lets the left button up when the program
// ends while holding it down: killed outright, crashed, aborted, wherever it was in a stroke. The program
// tells it whenever it holds the button; the guardian waits for the program's end, and lets the button
// up only when it was held then. It ends with the program, however the program ends.
class ButtonGuardian {
public:
    virtual ~ButtonGuardian() = default;
    // Told before the program presses the button (true) and once it has let it up (false). Costs no call
    // to the system: a word both processes share.
    virtual void holding(bool held) = 0;
};

// Starts this system's guardian: through its own connection to the display (X11), or waiting on the
// program's process (Windows). Null when none can be started (then the program goes on without one).
// Call it first thing, before anything has started a thread: on POSIX systems it forks.
std::unique_ptr<ButtonGuardian> startButtonGuardian();

// A pointer that tells a guardian when its button is held: before each press, after each release.
class GuardedPointer final : public Pointer {
public:
    GuardedPointer(Pointer& pointer, ButtonGuardian& guardian)
        : m_pointer(pointer)
        , m_guardian(guardian) {}

    void moveTo(int x, int y) override { m_pointer.moveTo(x, y); }
    void flush() override { m_pointer.flush(); }
    void leftDown() override {
        m_guardian.holding(true);
        m_pointer.leftDown();
    }
    void leftUp() override {
        m_pointer.leftUp(); // sent on to the system
        m_guardian.holding(false);
    }
    Point position() override { return m_pointer.position(); }

private:
    Pointer& m_pointer;
    ButtonGuardian& m_guardian;
};

} // namespace murivo::platform
