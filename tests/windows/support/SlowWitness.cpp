/*
 * Runs a top-most white window on its own thread, so it takes clicks while the calling thread does
 * other things. The constructor starts that thread and waits until the window exists; from then on
 * the window procedure records each left press, and the caller reads the list by polling. The
 * press list is shared by both threads and guarded by the mutex, while the list of painted pixels
 * is touched by the window's thread alone and needs no lock.
 */
#include "tests/windows/support/SlowWitness.h"

namespace murivo::wintest {

SlowWitness::SlowWitness(int x, int y, int width, int height, DWORD lateMs, Drawing drawing)
    : m_lateMs(lateMs)
    , m_drawing(drawing) {
    std::atomic<HWND> made{nullptr};
    m_thread = std::thread([this, x, y, width, height, &made] {
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &SlowWitness::procedure;
        windowClass.hInstance = instance;
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        windowClass.lpszClassName = L"MurivoSlowWitness";
        RegisterClassExW(&windowClass);
        const HWND window =
            CreateWindowExW(WS_EX_TOPMOST, windowClass.lpszClassName, L"Slow program", WS_POPUP, x, y, width,
                            height, nullptr, nullptr, instance, nullptr);
        // Messages sent during CreateWindowExW come before this pointer is set, hence the
        // procedure's null checks.
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        ShowWindow(window, SW_SHOW);
        UpdateWindow(window);
        // Stored before the handle is published, so once the constructor's wait ends the
        // destructor has a valid thread id to post to.
        m_threadId.store(GetCurrentThreadId());
        made.store(window);
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // A window can be destroyed only by the thread that created it, so this follows the
        // message loop here.
        DestroyWindow(window);
    });
    while (made.load() == nullptr) {
        Sleep(1);
    }
    m_window = made.load();
    Sleep(200); // shown and painted
}

SlowWitness::~SlowWitness() {
    // WM_QUIT makes GetMessageW return 0, which ends the loop; the join keeps the members alive
    // until the thread is done with them.
    PostThreadMessageW(m_threadId.load(), WM_QUIT, 0, 0);
    m_thread.join();
}

POINT SlowWitness::clientOrigin() const {
    POINT origin{0, 0};
    ClientToScreen(m_window, &origin);
    return origin;
}

// May return more than count presses, or fewer once the limit has passed; a limit of 0 returns at
// once.
std::vector<POINT> SlowWitness::presses(std::size_t count, DWORD limit) const {
    const ULONGLONG end = GetTickCount64() + limit;
    for (;;) {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (m_presses.size() >= count || GetTickCount64() >= end) {
                return m_presses;
            }
        }
        Sleep(10);
    }
}

void SlowWitness::clear() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Drop counting restarts too, as it goes by the list's size; pixels already painted stay.
    m_presses.clear();
}

LRESULT CALLBACK SlowWitness::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<SlowWitness*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr && message == WM_LBUTTONDOWN) {
        // Sleeps without the lock, so presses() can still read; later messages wait meanwhile.
        Sleep(self->m_lateMs);
        POINT at{};
        GetCursorPos(&at);
        std::size_t press = 0;
        {
            const std::lock_guard<std::mutex> lock(self->m_mutex);
            press = self->m_presses.size();
            self->m_presses.push_back(at);
        }
        const Drawing& drawing = self->m_drawing;
        // With dropsOneIn 5 and within 13, indices 4 and 9 are dropped, but 14 is drawn. A dropped
        // press is still in the list. Zero is tested first, which avoids dividing by it.
        const bool dropped = drawing.dropsOneIn > 0 && int(press) < drawing.within &&
                             int(press) % drawing.dropsOneIn == drawing.dropsOneIn - 1;
        if (drawing.draws && !dropped) {
            POINT client = at;
            ScreenToClient(window, &client);
            self->m_drawn.push_back(client);
            const HDC dc = GetDC(window);
            SetPixelV(dc, client.x, client.y, RGB(0, 0, 0));
            ReleaseDC(window, dc);
        }
        return 0;
    }
    if (self != nullptr && message == WM_PAINT) {
        PAINTSTRUCT paint;
        const HDC dc = BeginPaint(window, &paint);
        FillRect(dc, &paint.rcPaint, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        // Windows does not keep what was drawn, so a repaint must put the pixels back.
        for (const POINT& drawn : self->m_drawn) {
            SetPixelV(dc, drawn.x, drawn.y, RGB(0, 0, 0));
        }
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace murivo::wintest
