/*
 * Holds mouse button events back in a queue and hands them to SendInput in batches, while cursor
 * moves go straight to SetCursorPos. A press waits in m_pending until a release, a move, a
 * position query or the destructor sends it on. Moves and queries empty the queue before they act,
 * so the system gets events in the order of the calls. The point of the last successful move is
 * stamped on later button events.
 */
#include "platform/windows/WinPointer.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace murivo::platform::windows {

LONG WinPointer::normalized(int pixel, int virtualStart, int virtualSize) {
    if (virtualSize <= 0) {
        return 0;
    }
    // Adding virtualSize - 1 rounds up: pixel 100 of 1920 gives 3414, which scales back to 100.02,
    // where 3413 would give 99.99 and truncate to pixel 99. The product is 64-bit because it
    // passes the int range from an offset of 32768.
    const long long scaled = ((long long)(pixel - virtualStart) * 65536 + virtualSize - 1) / virtualSize;
    return static_cast<LONG>(std::clamp<long long>(scaled, 0, 65535));
}

INPUT WinPointer::leftButton(DWORD flags) const {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    if (m_at) {
        input.mi.dwFlags |= MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
        input.mi.dx =
            normalized(m_at->x, GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_CXVIRTUALSCREEN));
        input.mi.dy =
            normalized(m_at->y, GetSystemMetrics(SM_YVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN));
    } // else where the cursor is now
    return input;
}

WinPointer::~WinPointer() {
    if (!m_pending.empty()) {
        // The result is ignored here: sendPending would throw on failure, and an exception leaving
        // a destructor ends the program.
        SendInput(static_cast<UINT>(m_pending.size()), m_pending.data(), sizeof(INPUT));
    }
}

void WinPointer::sendPending() {
    if (m_pending.empty()) {
        return;
    }
    const UINT count = static_cast<UINT>(m_pending.size());
    const UINT sent = SendInput(count, m_pending.data(), sizeof(INPUT));
    // Emptied before the check, so a batch that failed is not sent again by a later call.
    m_pending.clear();
    if (sent != count) {
        // SendInput also fails, without saying why, when a program with higher rights has the input.
        throw std::runtime_error("Windows did not take Murivo's mouse click (error " +
                                 std::to_string(GetLastError()) +
                                 "); a program running as administrator may be in front");
    }
}

void WinPointer::moveTo(int x, int y) {
    sendPending();
    if (!SetCursorPos(x, y)) {
        throw std::runtime_error("Windows did not let Murivo move the mouse cursor (error " +
                                 std::to_string(GetLastError()) + ")");
    }
    m_at = Point{x, y}; // off the desktop, the press lands at its edge, as the cursor does
}

void WinPointer::leftDown() {
    m_pending.push_back(leftButton(MOUSEEVENTF_LEFTDOWN));
}

void WinPointer::leftUp() {
    m_pending.push_back(leftButton(MOUSEEVENTF_LEFTUP));
    sendPending();
}

Point WinPointer::position() {
    sendPending();
    POINT point{};
    if (!GetCursorPos(&point)) {
        throw std::runtime_error("Windows did not tell where the mouse cursor is (error " +
                                 std::to_string(GetLastError()) + ")");
    }
    return {static_cast<int>(point.x), static_cast<int>(point.y)};
}

} // namespace murivo::platform::windows
