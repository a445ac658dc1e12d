#pragma once

#include "platform/MouseBrake.h"
#include "platform/OwnMoves.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

namespace murivo::platform::x11 {

// The user's hand on the mouse, from XInput 2 raw motion on the root window, read on an X connection of
// the brake's own, and from where the pointer is. Raw motion (what a device sends) is asked for from the
// physical pointing devices only, never from the XTEST ones the run's own clicks (and other programs'
// synthetic input) come through, so that a run's clicks bring the brake nothing; it reaches every client
// that asks for it, whichever window is under the pointer and whoever holds a grab, and any of it is a
// hand's: the run stops before its next click. A pointer moved by another program (through XTEST, as
// remote desktops and scripts do, or warped) sends no raw motion of a physical device, so each question
// also asks where the pointer is, on the connection the run's moves go through, sent with the click that
// follows (in the same flush) and read at the next question: the pointer anywhere else than the run's
// latest moves put it stops the run one click later, and the brake never waits for the server. (Motion
// of the pointer itself would tell of such a move at once, but only where no window under the pointer
// takes motion, and it would bring the brake an event for each of the run's own clicks.) The events are
// asked for only while a run watches; devices plugged in or out meanwhile are followed.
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
    // Asks for the raw motion of the physical pointers and the changes of the devices, or for neither.
    void select(bool motion);
    // Asks for the raw motion of the physical pointers there are now, and for none of those there were.
    void selectPhysicalPointers();
    // Reads every event that has arrived: raw motion is a hand's.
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
    // Where the run moved the pointer lately, as kept on the screen.
    // Nothing reports the run's moves back any more, so nothing takes them out as done: the question of the
    // pointer's place comes a click or a move after the move it is compared with, so the latest thousand
    // are plenty, and a long run's memory stays flat.
    OwnMoves m_shown{256, 1024};
    Point m_lastShown;                     // where the run's latest move put the pointer
    Point m_queryExpected;                 // and where it was when the pending question was asked
    std::vector<std::uint16_t> m_physical; // the pointing devices whose raw motion is asked for
    xcb_atom_t m_xtestDevice = 0;          // the property that marks a device as XTEST's
};

} // namespace murivo::platform::x11
