#include "platform/windows/WinMouseBrake.h"

#include <condition_variable>
#include <mutex>

namespace murivo::platform::windows {

namespace {
// The hook procedure has no context of its own: the counter of the process's one brake.
std::atomic<std::atomic<long long>*> counter{nullptr};
} // namespace

WinMouseBrake::WinMouseBrake() {
    counter.store(&m_userMoves);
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
    counter.store(nullptr);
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
            if (std::atomic<long long>* moves = counter.load()) {
                moves->fetch_add(1);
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

void WinMouseBrake::movingTo(Point /*point*/) {
    // SetCursorPos and SendInput moves are marked injected, or not reported at all: nothing to remember.
}

bool WinMouseBrake::userMoved() {
    if (m_depth > 0 && !m_moved) {
        m_moved = m_userMoves.load() != m_seenAtBegin;
    }
    return m_moved;
}

} // namespace murivo::platform::windows
