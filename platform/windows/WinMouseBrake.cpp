#include "platform/windows/WinMouseBrake.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace murivo::platform::windows {

namespace {
// The hook procedure has no context of its own: the process's one brake.
std::atomic<WinMouseBrake*> instance{nullptr};
} // namespace

WinMouseBrake::WinMouseBrake() {
    instance.store(this);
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
    instance.store(nullptr);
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
        WinMouseBrake* brake = instance.load();
        if ((event->flags & LLMHF_INJECTED) == 0 && brake != nullptr && !brake->ownMove(event->pt)) {
            brake->m_userMoves.fetch_add(1);
        }
    }
    return CallNextHookEx(nullptr, code, message, data);
}

void WinMouseBrake::begin() {
    ++m_depth;
    {
        // Where the user left the cursor counts as the run's own until its first move.
        POINT where{};
        const std::lock_guard<std::mutex> lock(m_ownLock);
        m_own.clear();
        if (GetCursorPos(&where)) {
            m_own.add({int(where.x), int(where.y)});
        }
    }
    m_seenAtBegin = m_userMoves.load();
    m_moved = false;
}

void WinMouseBrake::end() {
    if (m_depth > 0) {
        --m_depth;
    }
}

void WinMouseBrake::movingTo(Point point) {
    if (m_depth == 0) {
        return;
    }
    // Where the system puts the cursor: on the desktop.
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int right = left + std::max(1, GetSystemMetrics(SM_CXVIRTUALSCREEN)) - 1;
    const int bottom = top + std::max(1, GetSystemMetrics(SM_CYVIRTUALSCREEN)) - 1;
    const std::lock_guard<std::mutex> lock(m_ownLock);
    m_own.add({std::clamp(point.x, left, right), std::clamp(point.y, top, bottom)});
}

bool WinMouseBrake::ownMove(POINT point) {
    // The hook sees the moves in the order they were made: one of the run's is reported, and those before
    // it are done with.
    const std::lock_guard<std::mutex> lock(m_ownLock);
    return m_own.report({int(point.x), int(point.y)});
}

bool WinMouseBrake::userMoved() {
    if (m_depth > 0 && !m_moved) {
        m_moved = m_userMoves.load() != m_seenAtBegin;
    }
    return m_moved;
}

} // namespace murivo::platform::windows
