#pragma once

#include <windows.h>

#include <ostream>
#include <vector>

namespace murivo::wintest {

// A left-button press or release as a window received it, in client coordinates.
struct ButtonEvent {
    bool down = false;
    int x = 0;
    int y = 0;
    friend bool operator==(const ButtonEvent&, const ButtonEvent&) = default;
};

std::ostream& operator<<(std::ostream& out, const ButtonEvent& event);

// The events of clicks at the given client positions, in order: each press followed by its release.
std::vector<ButtonEvent> clicksAt(const std::vector<POINT>& positions);

// The witness for injected clicks: a top-most borderless window of this program that records the
// left-button presses and releases it receives. Its class has no CS_DBLCLKS, so a second press nearby
// stays a press. Events arrive while this thread handles its messages.
class RecorderWindow {
public:
    RecorderWindow(int x, int y, int width, int height);
    ~RecorderWindow();
    RecorderWindow(const RecorderWindow&) = delete;
    RecorderWindow& operator=(const RecorderWindow&) = delete;

    HWND handle() const { return m_window; }
    POINT clientOrigin() const;
    // The presses received so far.
    std::size_t presses() const;

    std::vector<ButtonEvent> events;

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_window = nullptr;
};

} // namespace murivo::wintest
