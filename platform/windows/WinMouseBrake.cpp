#include "platform/windows/WinMouseBrake.h"

#include <algorithm>
#include <condition_variable>

namespace murivo::platform::windows {

namespace {
// The hook procedure has no context of its own: the process's one brake.
std::atomic<WinMouseBrake*> brakeOfProcess{nullptr};
// The run's latest points that its moves may still come back to.
constexpr std::size_t mostOwnMoves = 64;
} // namespace

WinMouseBrake::WinMouseBrake() {
    brakeOfProcess.store(this);
    std::mutex mutex;
    std::condition_variable ready;
    bool started = false;
    m_thread = std::thread([&] {
        MSG message;
        PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE); // the thread's queue exists now
        m_threadId.store(GetCurrentThreadId());
        HHOOK hooked = SetWindowsHookExW(WH_MOUSE_LL, &WinMouseBrake::hook, GetModuleHandleW(nullptr), 0);
        m_hooked.store(hooked != nullptr);
        {
            const std::lock_guard<std::mutex> lock(mutex);
            started = true;
        }
        ready.notify_one();
        if (hooked == nullptr) {
            return;
        }
        pumpHook();
        UnhookWindowsHookEx(hooked);
        m_hooked.store(false);
    });
    std::unique_lock<std::mutex> lock(mutex);
    ready.wait(lock, [&] { return started; });
}

WinMouseBrake::~WinMouseBrake() {
    if (m_hooked.load()) {
        PostThreadMessageW(m_threadId.load(), WM_QUIT, 0, 0);
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    brakeOfProcess.store(nullptr);
}

void WinMouseBrake::pumpHook() {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

LRESULT CALLBACK WinMouseBrake::hook(int code, WPARAM message, LPARAM data) noexcept {
    if (code == HC_ACTION && message == WM_MOUSEMOVE) {
        const auto* event = reinterpret_cast<const MSLLHOOKSTRUCT*>(data);
        if ((event->flags & LLMHF_INJECTED) == 0) {
            if (WinMouseBrake* brake = brakeOfProcess.load()) {
                brake->mouseMovedTo(event->pt);
            }
        }
    }
    return CallNextHookEx(nullptr, code, message, data);
}

void WinMouseBrake::begin() {
    ++m_depth;
    m_seenAtBegin = m_userMoves.load();
    m_moved = false;
}

void WinMouseBrake::end() {
    if (m_depth > 0) {
        --m_depth;
    }
}

void WinMouseBrake::mouseMovedTo(POINT at) noexcept {
    {
        const std::lock_guard<std::mutex> lock(m_ownMutex);
        if (std::any_of(m_ownMoves.begin(), m_ownMoves.end(),
                        [&](const Point& own) { return own.x == at.x && own.y == at.y; })) {
            return;
        }
    }
    m_userMoves.fetch_add(1);
}

void WinMouseBrake::movingTo(Point point) {
    // The cursor stops at the desktop's edge, and so does what comes back of the move.
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int right = left + std::max(1, GetSystemMetrics(SM_CXVIRTUALSCREEN)) - 1;
    const int bottom = top + std::max(1, GetSystemMetrics(SM_CYVIRTUALSCREEN)) - 1;
    const Point on{std::clamp(point.x, left, right), std::clamp(point.y, top, bottom)};
    const std::lock_guard<std::mutex> lock(m_ownMutex);
    if (m_ownMoves.size() >= mostOwnMoves) {
        m_ownMoves.pop_front();
    }
    m_ownMoves.push_back(on);
}

bool WinMouseBrake::userMoved() {
    if (m_depth > 0 && !m_moved) {
        m_moved = m_userMoves.load() != m_seenAtBegin;
    }
    return m_moved;
}

} // namespace murivo::platform::windows
