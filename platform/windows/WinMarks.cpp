#include "platform/windows/WinMarks.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace murivo::platform::windows {

namespace {

constexpr wchar_t className[] = L"MurivoMarks";
constexpr UINT_PTR watchTimer = 1;
constexpr UINT watchInterval = 40;

HINSTANCE thisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&thisModule), &module);
    return module;
}

// A region of rectangles relative to the bounds, given to the window that takes it.
HRGN regionOf(const Span* spans, std::size_t count, const RECT& bounds) {
    std::vector<std::byte> data(sizeof(RGNDATAHEADER) + count * sizeof(RECT));
    auto* region = reinterpret_cast<RGNDATA*>(data.data());
    region->rdh.dwSize = sizeof(RGNDATAHEADER);
    region->rdh.iType = RDH_RECTANGLES;
    region->rdh.nCount = static_cast<DWORD>(count);
    region->rdh.nRgnSize = static_cast<DWORD>(count * sizeof(RECT));
    region->rdh.rcBound = {0, 0, bounds.right - bounds.left, bounds.bottom - bounds.top};
    auto* rects = reinterpret_cast<RECT*>(region->Buffer);
    for (std::size_t i = 0; i < count; ++i) {
        const Span& span = spans[i];
        const LONG x = span.x - bounds.left;
        const LONG y = span.y - bounds.top;
        rects[i] = {x, y, x + span.length, y + 1};
    }
    return ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), region);
}

} // namespace

WinMarks::WinMarks() {
    const HINSTANCE instance = thisModule();
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    if (!GetClassInfoExW(instance, className, &windowClass)) {
        windowClass = WNDCLASSEXW{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &WinMarks::procedure;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = className;
        if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
            throw std::runtime_error("Windows did not let Murivo register its marks window (error " +
                                     std::to_string(GetLastError()) + ")");
        }
    }
    m_windows.push_back(createWindow());
}

WinMarks::~WinMarks() {
    for (const HWND window : m_windows) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
    }
}

HWND WinMarks::createWindow() {
    const HWND window = CreateWindowExW(
        WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, className,
        L"Murivo", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, thisModule(), nullptr);
    if (window == nullptr) {
        throw std::runtime_error("Windows did not let Murivo create its marks window (error " +
                                 std::to_string(GetLastError()) + ")");
    }
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetLayeredWindowAttributes(window, 0, 255, LWA_ALPHA); // opaque, yet layered: clicks go through
    return window;
}

void WinMarks::showBand(HWND window, const Span* spans, std::size_t count) {
    RECT bounds{spans[0].x, spans[0].y, spans[0].x, spans[0].y};
    for (std::size_t i = 0; i < count; ++i) {
        bounds.left = std::min<LONG>(bounds.left, spans[i].x);
        bounds.top = std::min<LONG>(bounds.top, spans[i].y);
        bounds.right = std::max<LONG>(bounds.right, spans[i].x + spans[i].length);
        bounds.bottom = std::max<LONG>(bounds.bottom, spans[i].y + 1);
    }
    SetWindowRgn(window, regionOf(spans, count, bounds), FALSE); // the window owns the region from now on
    SetWindowPos(window, HWND_TOPMOST, bounds.left, bounds.top, bounds.right - bounds.left,
                 bounds.bottom - bounds.top, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
}

void WinMarks::show(const std::vector<Span>& spans, Rgb colour, int ms) {
    hide();
    if (spans.empty()) {
        return;
    }
    m_colour = RGB(colour.red, colour.green, colour.blue);
    somethingPressed(); // what is down now does not count
    m_until = GetTickCount64() + ULONGLONG(std::max(ms, 0));
    std::size_t shown = 0;
    for (std::size_t first = 0; first < spans.size();) {
        std::size_t end = std::min(spans.size(), first + maxSpansPerWindow);
        while (end < spans.size() && end > first + 1 && spans[end].y == spans[end - 1].y) {
            --end; // bands of whole rows
        }
        if (shown == m_windows.size()) {
            m_windows.push_back(createWindow());
        }
        showBand(m_windows[shown++], spans.data() + first, end - first);
        first = end;
    }
    SetTimer(m_windows.front(), watchTimer, watchInterval, nullptr);
}

void WinMarks::hide() {
    KillTimer(m_windows.front(), watchTimer);
    for (const HWND window : m_windows) {
        ShowWindow(window, SW_HIDE);
    }
}

bool WinMarks::somethingPressed() {
    bool pressed = false;
    for (int key = 1; key < 256; ++key) {
        const SHORT state = GetAsyncKeyState(key);
        const bool down = (state & 0x8000) != 0;
        // Down now and not at the last look, or pressed and released in between.
        pressed = pressed || (down && !m_down[std::size_t(key)]) || (state & 1) != 0;
        m_down[std::size_t(key)] = down;
    }
    return pressed;
}

LRESULT CALLBACK WinMarks::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    auto* self = reinterpret_cast<WinMarks*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr) {
        switch (message) {
        case WM_ERASEBKGND: {
            RECT area;
            GetClientRect(window, &area);
            const HBRUSH brush = CreateSolidBrush(self->m_colour);
            FillRect(reinterpret_cast<HDC>(wParam), &area, brush);
            DeleteObject(brush);
            return 1;
        }
        case WM_PAINT: {
            PAINTSTRUCT paint;
            BeginPaint(window, &paint);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_TIMER:
            if (wParam == watchTimer && (self->somethingPressed() || GetTickCount64() >= self->m_until)) {
                self->hide();
            }
            return 0;
        case WM_MOUSEACTIVATE:
            return MA_NOACTIVATE;
        default:
            break;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace murivo::platform::windows
