#pragma once

#include "platform/MouseBrake.h"
#include "platform/OwnMoves.h"

#include <xcb/xcb.h>

#include <cstdint>

namespace murivo::platform::x11 {

// The user's pointer motion, from XInput 2 motion events on the root window, read on an X connection of
// the brake's own. Raw motion (what a mouse sends) reaches every client that asks for it on the root
// window, whichever window is under the pointer and whoever holds a grab; motion of the pointer itself
// (also when a program warps it) reaches the root window where no window under the pointer takes it.
// Neither reaches the brake when a program warps the pointer over a window that takes motion itself
// (asking for motion there would take it from that window), so each question also asks where the
// pointer is, on the connection the run's moves go through, right after its last move, and reads the
// answer at the next question: such a warp stops the run one click later, and the brake never waits for
// the server. The run's own moves come back as motion too, each to the point the run sent it to (raw) or
// that point kept on the screen; the pointer anywhere else was moved by the user. The events are asked
// for only while a run watches.
class X11MouseBrake final : public MouseBrake {
public:
    // Connects to the display (DISPLAY when null). The pointer's place is asked on the connection the run's
    // moves are sent on, when one is given. Without XInput 2.1 on the server the brake never acts.
    explicit X11MouseBrake(xcb_connection_t* movesConnection = nullptr, const char* displayName = nullptr);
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
    // Reads the answer to the last question of the pointer's place if it has come, and asks again.
    void queryPointer();
    void forgetQuery();

    xcb_connection_t* m_moves = nullptr; // not owned
    bool m_queryPending = false;
    unsigned int m_query = 0; // the pending question's sequence number on m_moves

    int m_screenWidth = 0;
    int m_screenHeight = 0;
    // Where the run moved the pointer lately: as sent, in protocol coordinates, and as kept on the screen.
    OwnMoves m_sent;
    OwnMoves m_shown;
    Point m_lastShown;     // where the run's latest move put the pointer
    Point m_queryExpected; // and where it was when the pending question was asked
};

} // namespace murivo::platform::x11
