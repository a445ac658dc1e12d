#pragma once

#include "platform/MouseBrake.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <deque>
#include <utility>

namespace murivo::platform::x11 {

// The user's pointer motion, from XInput 2 motion events on the root window, read on an X connection of
// the brake's own. Raw motion (what a mouse sends) reaches every client that asks for it on the root
// window, whichever window is under the pointer and whoever holds a grab; motion of the pointer itself
// (also when a program warps it) reaches the root window where no window under the pointer takes it.
// The run's own moves come back as motion too, each to the point the run sent it to (raw) or that point
// kept on the screen; motion anywhere else is the user's. The events are asked for only while a run
// watches, and a question reads only what has already arrived.
class X11MouseBrake final : public MouseBrake {
public:
    // Connects to the display (DISPLAY when null). Without XInput 2.2 on the server the brake never acts.
    explicit X11MouseBrake(const char* displayName = nullptr);
    ~X11MouseBrake() override;
    X11MouseBrake(const X11MouseBrake&) = delete;
    X11MouseBrake& operator=(const X11MouseBrake&) = delete;

    void begin() override;
    void end() override;
    void movingTo(Point point) override;
    bool userMoved() override;

    // True when the server reports pointer motion, so that the brake can act.
    bool available() const { return m_opcode != 0; }

private:
    // Asks for raw motion of the master pointers, or for none.
    void select(bool motion);
    // Reads every event that has arrived; motion to a point the run did not move to is the user's.
    void readArrived();

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    std::uint8_t m_opcode = 0; // the XInput extension's, 0 when it is missing
    int m_depth = 0;
    bool m_moved = false;
    // Whether an event at this point is one of the run's latest moves, as sent or as kept on the screen.
    bool ownMove(int x, int y, bool onScreen) const;

    int m_screenWidth = 0;
    int m_screenHeight = 0;
    // Where the run moved the pointer lately, in protocol coordinates, oldest first.
    std::deque<std::pair<std::int16_t, std::int16_t>> m_ownMoves;
};

} // namespace murivo::platform::x11
