#include "platform/windows/WinPointer.h"

#include <stdexcept>
#include <string>

namespace murivo::platform::windows {

namespace {

INPUT leftButton(DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags; // no MOUSEEVENTF_MOVE: where the cursor is now
    return input;
}

} // namespace

WinPointer::~WinPointer() {
    if (!m_pending.empty()) {
        SendInput(static_cast<UINT>(m_pending.size()), m_pending.data(), sizeof(INPUT));
    }
}

void WinPointer::sendPending() {
    if (m_pending.empty()) {
        return;
    }
    const UINT count = static_cast<UINT>(m_pending.size());
    const UINT sent = SendInput(count, m_pending.data(), sizeof(INPUT));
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
