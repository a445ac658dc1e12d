#pragma once

#include "platform/PlatformTypes.h"

#include <windows.h>

#include <array>
#include <vector>

namespace murivo::platform::windows {

// Marks on the screen in one colour: a top-most layered window, transparent to the mouse
// (WS_EX_LAYERED | WS_EX_TRANSPARENT), never activated, shaped to the marks by a window region so that
// the screen shows between them. It goes when its time is up or at the next key or button pressed, as the
// key state polled on a timer tells (a timer, unlike a low-level hook, costs the rest of the desktop
// nothing while the UI thread is busy drawing). Marks of more than maxShapedSpans spans, whose region would
// cost the system more than it is worth (an X server under Wine stops painting at about 32,000
// rectangles), show unshaped instead: the screen below copied as it was, with the marks drawn into it.
class WinMarks {
public:
    static constexpr std::size_t maxShapedSpans = 16000;

    // Throws std::runtime_error when Windows does not create the window.
    WinMarks();
    ~WinMarks();
    WinMarks(const WinMarks&) = delete;
    WinMarks& operator=(const WinMarks&) = delete;

    // Shows the spans (screen pixels, row by row, left to right) in the colour for ms milliseconds; no
    // spans hides the marks.
    void show(const std::vector<Span>& spans, Rgb colour, int ms);
    void hide();
    HWND handle() const { return m_window; }
    // True when the marks shown are drawn into a copy of the screen.
    bool showsSnapshot() const { return m_snapshot != nullptr; }

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    // A copy of the screen's rectangle with the spans drawn into it, or null when it cannot be made.
    HBITMAP snapshotOf(const std::vector<Span>& spans, const RECT& bounds) const;
    void dropSnapshot();
    // True when a key or button went down since the last look.
    bool somethingPressed();

    HWND m_window = nullptr;
    COLORREF m_colour = 0;
    HBITMAP m_snapshot = nullptr;
    ULONGLONG m_until = 0;
    std::array<bool, 256> m_down{};
};

} // namespace murivo::platform::windows
