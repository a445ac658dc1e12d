#pragma once

#include "platform/PlatformTypes.h"

namespace murivo::platform {

// What a run has just sent to the program under the pointer.
enum class Input {
    Click,   // moved there, then pressed and released the left button
    Press,   // moved there, then pressed the button: a stroke begins
    Move,    // moved there with the button held: a stroke goes on
    Release, // released the button where the stroke ended
};

// How a wait for the program under the pointer ended.
enum class Answer {
    Nothing,    // nothing was sent since the last wait, or no program is there to wait for
    Handled,    // the program showed that it has handled what was sent
    Unanswered, // the bound for it passed first; the next input goes out anyway
};

// The program a run draws in, as another program can see it. A paint program handles its input when it
// gets round to it, and some read where the pointer is only then: input sent faster than that lands in
// the wrong place or joins into streaks. The run therefore tells the watch what it has sent, and waits for
// the program to have handled it before it sends the next.
class TargetWatch {
public:
    virtual ~TargetWatch() = default;
    // Starts watching, forgetting what was sent before. Watches nest, as runs do: each begin has its end.
    virtual void begin() = 0;
    virtual void end() = 0;
    // The input has gone out to the system at this point (everything sent so far is on its way).
    virtual void sent(Input input, Point where) = 0;
    // Returns once the program under the point has handled what was sent last, or when the bound the
    // system sets for it has passed.
    virtual Answer waitHandled() = 0;
};

// A watch that never waits, for runs without one (and programs that take input at any pace).
class NoTargetWatch final : public TargetWatch {
public:
    void begin() override {}
    void end() override {}
    void sent(Input /*input*/, Point /*where*/) override {}
    Answer waitHandled() override { return Answer::Nothing; }
};

inline TargetWatch& noTargetWatch() {
    static NoTargetWatch none;
    return none;
}

} // namespace murivo::platform
