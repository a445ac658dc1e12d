#pragma once

#include "platform/PlatformTypes.h"

namespace murivo::platform {

// Synthetic pointer input and the pointer's position, in physical screen pixels.
class Pointer {
public:
    virtual ~Pointer() = default;
    // Moves the cursor to (x, y); positions off the screen are passed on as they are.
    virtual void moveTo(int x, int y) = 0;
    // Presses the left button where the cursor is.
    virtual void leftDown() = 0;
    // Releases the left button; everything sent so far reaches the system now.
    virtual void leftUp() = 0;
    // Everything sent so far reaches the system now (a press, a move of a drag).
    virtual void flush() {}
    // Where the cursor is now.
    virtual Point position() = 0;
};

} // namespace murivo::platform
