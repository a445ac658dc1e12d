/*
 * Shows one-pixel-high spans over the desktop in a topmost window that takes neither clicks nor
 * focus. show() normally cuts the window to the spans with a region and fills it with one colour;
 * for more than maxShapedSpans it copies the screen beneath, paints the spans into the copy and
 * shows that as a full rectangle. Whether m_snapshot is set tells procedure() which of the two to
 * draw. A timer then watches for a key, a mouse button or the end of the time, and hide() ends the
 * showing.
 */
#include "platform/windows/WinMarks.h"

#include "platform/windows/WindowClass.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace murivo::platform::windows {

namespace {

constexpr wchar_t className[] = L"MurivoMarks";
constexpr UINT_PTR watchTimer = 1;
// In milliseconds, the longest the marks normally outlast a press.
constexpr UINT watchInterval = 40;

// A region of rectangles relative to the bounds, given to the window that takes it.
HRGN regionOf(const Span* spans, std::size_t count, const RECT& bounds) {
    // ExtCreateRegion takes the header and all rectangles as one block: for 3 spans, 32 + 3 * 16 =
    // 80 bytes.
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
        // Window regions count from the window's corner, and right and bottom are exclusive. With
        // bounds at (100, 50), a span at (110, 55) of length 5 becomes {10, 5, 15, 6}.
        const LONG x = span.x - bounds.left;
        const LONG y = span.y - bounds.top;
        rects[i] = {x, y, x + span.length, y + 1};
    }
    return ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), region);
}

} // namespace

WinMarks::WinMarks() {
    if (!registerWindowClass(className, &WinMarks::procedure)) {
        throw std::runtime_error("Windows did not let Murivo register its marks window (error " +
                                 std::to_string(GetLastError()) + ")");
    }
    // Created hidden and 1 by 1; show() gives it its place and size. Layered with transparent lets
    // the mouse through, the tool window style keeps it off the taskbar, and no-activate leaves
    // the focus where it is.
    m_window = CreateWindowExW(
        WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, className,
        L"Murivo", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, thisModule(), nullptr);
    if (m_window == nullptr) {
        throw std::runtime_error("Windows did not let Murivo create its marks window (error " +
                                 std::to_string(GetLastError()) + ")");
    }
    SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetLayeredWindowAttributes(m_window, 0, 255, LWA_ALPHA); // opaque, yet layered: clicks go through
}

WinMarks::~WinMarks() {
    // Messages sent during DestroyWindow then no longer reach this object, and the snapshot is
    // freed once no painting can need it.
    SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
    DestroyWindow(m_window);
    dropSnapshot();
}

void WinMarks::dropSnapshot() {
    if (m_snapshot != nullptr) {
        DeleteObject(m_snapshot);
        m_snapshot = nullptr;
    }
}

// Returns a bitmap the caller must delete, or null when it could not be made, in which case show()
// falls back to the region.
HBITMAP WinMarks::snapshotOf(const std::vector<Span>& spans, const RECT& bounds) const {
    const int width = bounds.right - bounds.left;
    const int height = bounds.bottom - bounds.top;
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    // Made to match the screen, not the memory DC: a new memory DC holds a monochrome bitmap, and
    // one made to match it would have no colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    if (memory != nullptr && bitmap != nullptr) {
        const HGDIOBJ before = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, screen, bounds.left, bounds.top, SRCCOPY);
        const HBRUSH brush = CreateSolidBrush(m_colour);
        for (const Span& span : spans) {
            const RECT mark{span.x - bounds.left, span.y - bounds.top, span.x - bounds.left + span.length,
                            span.y - bounds.top + 1};
            FillRect(memory, &mark, brush);
        }
        DeleteObject(brush);
        // The bitmap has to leave this DC, since procedure() later selects it into another and a
        // bitmap can be in only one at a time.
        SelectObject(memory, before);
    } else if (bitmap != nullptr) {
        DeleteObject(bitmap);
        bitmap = nullptr;
    }
    if (memory != nullptr) {
        DeleteDC(memory);
    }
    ReleaseDC(nullptr, screen);
    return bitmap;
}

void WinMarks::show(const std::vector<Span>& spans, Rgb colour, int ms) {
    // Ends an earlier showing first, so its timer and snapshot are gone even when there are no new
    // spans.
    hide();
    if (spans.empty()) {
        return;
    }
    // Starts as an empty rectangle at the first span and grows. Spans at (10, 5) of length 4 and
    // (8, 7) of length 3 give left 8, top 5, right 14, bottom 8: a window of 6 by 3.
    RECT bounds{spans.front().x, spans.front().y, spans.front().x, spans.front().y};
    for (const Span& span : spans) {
        bounds.left = std::min<LONG>(bounds.left, span.x);
        bounds.top = std::min<LONG>(bounds.top, span.y);
        bounds.right = std::max<LONG>(bounds.right, span.x + span.length);
        bounds.bottom = std::max<LONG>(bounds.bottom, span.y + 1);
    }
    m_colour = RGB(colour.red, colour.green, colour.blue);
    if (spans.size() > maxShapedSpans) {
        m_snapshot = snapshotOf(spans, bounds); // before the window shows over it
    }
    // The window owns the region from now on; none for a copy of the screen, or where one cannot be made.
    SetWindowRgn(m_window, m_snapshot != nullptr ? nullptr : regionOf(spans.data(), spans.size(), bounds),
                 FALSE);
    // The call records the keys held now in m_down and clears Windows' pressed-since-last-look
    // bits; its result is dropped on purpose.
    somethingPressed(); // what is down now does not count
    // A negative time counts as 0, which hides the marks at the first timer tick.
    m_until = GetTickCount64() + ULONGLONG(std::max(ms, 0));
    SetWindowPos(m_window, HWND_TOPMOST, bounds.left, bounds.top, bounds.right - bounds.left,
                 bounds.bottom - bounds.top, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // The whole window is marked for erasing, which is where the drawing happens, and UpdateWindow
    // has it done at once.
    InvalidateRect(m_window, nullptr, TRUE);
    UpdateWindow(m_window);
    SetTimer(m_window, watchTimer, watchInterval, nullptr);
}

// Also fine when nothing is shown: there is then no timer to stop and no snapshot to drop.
void WinMarks::hide() {
    KillTimer(m_window, watchTimer);
    ShowWindow(m_window, SW_HIDE);
    dropSnapshot();
}

bool WinMarks::somethingPressed() {
    bool pressed = false;
    // Code 0 is no key, and the low codes include the mouse buttons, so a click counts too. The
    // loop goes on after a hit because m_down must be brought up to date for each key.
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
        // All the drawing is done here. Filling the whole client area is enough for the shaped
        // window, as its region clips the colour to the spans.
        case WM_ERASEBKGND: {
            const HDC dc = reinterpret_cast<HDC>(wParam);
            RECT area;
            GetClientRect(window, &area);
            if (self->m_snapshot != nullptr) {
                const HDC memory = CreateCompatibleDC(dc);
                const HGDIOBJ before = SelectObject(memory, self->m_snapshot);
                BitBlt(dc, 0, 0, area.right, area.bottom, memory, 0, 0, SRCCOPY);
                SelectObject(memory, before);
                DeleteDC(memory);
            } else {
                const HBRUSH brush = CreateSolidBrush(self->m_colour);
                FillRect(dc, &area, brush);
                DeleteObject(brush);
            }
            // Tells Windows that the background is done, so it does not erase again.
            return 1;
        }
        case WM_PAINT: {
            PAINTSTRUCT paint;
            // BeginPaint sends the WM_ERASEBKGND that draws, and marks the area as painted;
            // without it Windows would keep sending WM_PAINT.
            BeginPaint(window, &paint);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_TIMER:
            // The keys are looked at on each tick, before the clock, so m_down stays current while
            // the marks are up.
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
