#pragma once

#include "platform/PlatformTypes.h"

namespace murivo::platform {

// The mouse as a brake: tells the user's own hand on the mouse from the moves a run makes itself. A run
// asks before each click (a stroke run also before each move with the button held) whether the user
// moved the pointer, and stops there when so. Motion the run did not make, to a place it did not move
// to, is the user's.
class MouseBrake {
public:
    virtual ~MouseBrake() = default;
    // Starts watching and forgets any motion before. Watches nest, as runs do: each begin has its end,
    // and watching goes on until the outermost one ends.
    virtual void begin() = 0;
    virtual void end() = 0;
    // The run is about to move the pointer to this point: motion that arrives there is its own.
    virtual void movingTo(Point point) = 0;
    // True once the user has moved the pointer since the latest begin, until the next begin. Answers from
    // what the system has already reported, without asking it anything.
    virtual bool userMoved() = 0;
};

// A brake that never acts, for runs that have none.
class NoMouseBrake final : public MouseBrake {
public:
    void begin() override {}
    void end() override {}
    void movingTo(Point /*point*/) override {}
    bool userMoved() override { return false; }
};

inline MouseBrake& noMouseBrake() {
    static NoMouseBrake none;
    return none;
}

} // namespace murivo::platform
