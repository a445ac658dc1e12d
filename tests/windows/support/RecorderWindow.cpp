/*
 * Records left-button messages from a window of its own, and builds the expected list to compare
 * them with. The window's user data links the static procedure to the object, from just after
 * creation until just before destruction. The procedure runs on the thread that made the window
 * and appends to events there.
 */
#include "tests/windows/support/RecorderWindow.h"

#include <windowsx.h>

#include <algorithm>

namespace murivo::wintest {

std::ostream& operator<<(std::ostream& out, const ButtonEvent& event) {
    return out << (event.down ? "down" : "up") << "(" << event.x << "," << event.y << ")";
}

// Positions (5,7) and (9,7) give down(5,7), up(5,7), down(9,7), up(9,7).
std::vector<ButtonEvent> clicksAt(const std::vector<POINT>& positions) {
    std::vector<ButtonEvent> events;
    for (const POINT& at : positions) {
        events.push_back({true, int(at.x), int(at.y)});
        events.push_back({false, int(at.x), int(at.y)});
    }
    return events;
}

RecorderWindow::RecorderWindow(int x, int y, int width, int height) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &RecorderWindow::procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = L"MurivoClickRecorder";
    // For a second window in the process this fails because the class exists already, and creation
    // finds that class by name.
    RegisterClassExW(&windowClass);
    m_window = CreateWindowExW(WS_EX_TOPMOST, windowClass.lpszClassName, L"Click recorder", WS_POPUP, x, y,
                               width, height, nullptr, nullptr, instance, nullptr);
    // Messages sent during creation come before this link and get the default handling.
    SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ShowWindow(m_window, SW_SHOW);
    UpdateWindow(m_window);
    SetForegroundWindow(m_window);
}

RecorderWindow::~RecorderWindow() {
    // Cleared first, so messages sent while the window is destroyed no longer reach this object.
    SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
    DestroyWindow(m_window);
}

POINT RecorderWindow::clientOrigin() const {
    POINT origin{0, 0};
    ClientToScreen(m_window, &origin);
    return origin;
}

std::size_t RecorderWindow::presses() const {
    return std::size_t(
        std::count_if(events.begin(), events.end(), [](const ButtonEvent& e) { return e.down; }));
}

LRESULT CALLBACK RecorderWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<RecorderWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr && (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP)) {
        // The macros keep the sign: a low word of 0xFFFF gives x = -1, not 65535.
        self->events.push_back({message == WM_LBUTTONDOWN, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace murivo::wintest
