#pragma once

#include "platform/Pointer.h"

#include <windows.h>

#include <optional>
#include <vector>

namespace murivo::platform::windows {

// Synthetic moves and clicks for the whole desktop, in physical screen pixels: Qt 6 makes the process
// per-monitor DPI aware, so these are the real screen's coordinates, negative on monitors left of or
// above the primary one. Windows keeps the cursor on the desktop; nothing is clamped here.
class WinPointer final : public Pointer {
public:
    WinPointer() = default;
    // A press still held back is sent on, so the system sees every event that was asked for.
    ~WinPointer() override;
    WinPointer(const WinPointer&) = delete;
    WinPointer& operator=(const WinPointer&) = delete;

    // SetCursorPos; a press held back is sent first, so the order stays as it was asked.
    void moveTo(int x, int y) override;
    // Holds the press back until leftUp, so that press and release go to the system in one SendInput
    // call and no other input can come between them. Both carry the point of the last move, so they land
    // there even when something else moved the cursor in the meantime (the user's hand, or under Wine
    // another program's window echoing an earlier move back from the X server).
    void leftDown() override;
    // Sends the held-back press and this release together.
    void leftUp() override;
    void flush() override { sendPending(); }
    // GetCursorPos.
    Point position() override;

    // The absolute position SendInput takes for a screen pixel: 0 to 65535 across the virtual screen,
    // rounded up, so that the system's own scaling back (whether it truncates or rounds) gives the pixel.
    static LONG normalized(int pixel, int virtualStart, int virtualSize);

private:
    INPUT leftButton(DWORD flags) const;
    void sendPending();

    std::vector<INPUT> m_pending;
    std::optional<Point> m_at; // where the last move put the cursor
};

} // namespace murivo::platform::windows
