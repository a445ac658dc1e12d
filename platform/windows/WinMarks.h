#pragma once

#include "platform/PlatformTypes.h"

#include <windows.h>

#include <array>
#include <vector>

namespace murivo::platform::windows {

// Marks on the screen in one colour: top-most layered windows, transparent to the mouse
// (WS_EX_LAYERED | WS_EX_TRANSPARENT), never activated, shaped to the marks by window regions so that
// the screen shows between them. They go when their time is up or at the next key or button pressed, as
// the key state polled on a timer tells (a timer, unlike a low-level hook, costs the rest of the desktop
// nothing while the UI thread is busy drawing). Many marks are cut into bands of whole rows, a window
// each, so that no region grows beyond what a display server paints (an X server under Wine stops at
// about 32,000 rectangles).
class WinMarks {
public:
    static constexpr std::size_t maxSpansPerWindow = 16000;

    // Throws std::runtime_error when Windows does not create the window.
    WinMarks();
    ~WinMarks();
    WinMarks(const WinMarks&) = delete;
    WinMarks& operator=(const WinMarks&) = delete;

    // Shows the spans (screen pixels, row by row, left to right) in the colour for ms milliseconds; no
    // spans hides the marks.
    void show(const std::vector<Span>& spans, Rgb colour, int ms);
    void hide();
    // The windows the marks show in; the first one holds the timer.
    const std::vector<HWND>& windows() const { return m_windows; }

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    HWND createWindow();
    void showBand(HWND window, const Span* spans, std::size_t count);
    // True when a key or button went down since the last look.
    bool somethingPressed();

    std::vector<HWND> m_windows;
    COLORREF m_colour = 0;
    ULONGLONG m_until = 0;
    std::array<bool, 256> m_down{};
};

} // namespace murivo::platform::windows
