/*
 * Keeps a recorder window on one thread and a mouse hook on another, while the test's own thread
 * drives both. Work for the window passes through a single slot: a caller stores a task under
 * m_mutex, sets m_wake and sleeps on m_changed until windowThread has run it. The hook shares just
 * the counter m_sent, which collect polls to find the end of a run before asking the window for
 * its events. With one slot, calls must not overlap, nor come from inside a task, which would wait
 * for itself.
 */
#include "tests/windows/support/ClickWitness.h"

#include "tests/windows/support/Pump.h"

namespace murivo::wintest {

namespace {
// The hook procedure has no context of its own: the counter of the process's one witness.
std::atomic<std::atomic<long long>*> sentCounter{nullptr};
} // namespace

ClickWitness::ClickWitness(int x, int y, int width, int height)
    : m_wake(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
    sentCounter.store(&m_sent);
    bool ready = false;
    m_thread = std::thread([this, x, y, width, height, &ready] {
        // Created here because Windows queues a window's messages to the thread that created it.
        m_recorder = std::make_unique<RecorderWindow>(x, y, width, height);
        m_window = m_recorder->handle();
        settle(200); // shown and painted
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            ready = true;
        }
        m_changed.notify_all();
        windowThread();
    });
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Besides making m_window valid for the caller, this wait keeps `ready`, a local the
        // thread writes by reference, alive long enough.
        m_changed.wait(lock, [&] { return ready; });
    }
    std::atomic<bool> hooked{false};
    m_hookThread = std::thread([this, &hooked] {
        MSG message;
        PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE); // the thread's queue exists now
        // Published after the queue exists, since the destructor's WM_QUIT can't be posted to a
        // thread without one.
        m_hookThreadId.store(GetCurrentThreadId());
        const HHOOK installed =
            SetWindowsHookExW(WH_MOUSE_LL, &ClickWitness::hook, GetModuleHandleW(nullptr), 0);
        // Set even if the installation failed, or the constructor would loop forever.
        hooked.store(true);
        if (installed == nullptr) {
            return;
        }
        // Windows calls a low-level hook through the message loop of the thread that installed it.
        hookThread();
        UnhookWindowsHookEx(installed);
    });
    while (!hooked.load()) {
        Sleep(1);
    }
}

ClickWitness::~ClickWitness() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    SetEvent(m_wake);
    // Both threads end before sentCounter and m_wake, which they use, are taken away.
    m_thread.join();
    PostThreadMessageW(m_hookThreadId.load(), WM_QUIT, 0, 0);
    m_hookThread.join();
    sentCounter.store(nullptr);
    CloseHandle(m_wake);
}

void ClickWitness::windowThread() {
    for (;;) {
        // Waits without taking the window's input: nothing arrives at the window meanwhile but is kept, in
        // order, for when it is asked to look. Messages sent to it are answered (another program waiting
        // for its answer, as Murivo does for the window under a click, is not held up).
        while (MsgWaitForMultipleObjects(1, &m_wake, FALSE, INFINITE, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
            MSG message;
            // Peeking is what delivers sent messages; the flags leave posted ones and input
            // queued.
            PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
        std::function<void()> task;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (m_quit) {
                break;
            }
            task = std::move(m_task);
        }
        if (task) {
            task();
        }
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_taskDone = true;
        }
        m_changed.notify_all();
    }
    // Only the creating thread can destroy a window.
    m_recorder.reset();
}

void ClickWitness::onWindowThread(std::function<void()> task) {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_task = std::move(task);
        // Lowered before the wake-up, so an earlier task's completion can't end this wait.
        m_taskDone = false;
    }
    SetEvent(m_wake);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_taskDone; });
}

void ClickWitness::hookThread() {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

LRESULT CALLBACK ClickWitness::hook(int code, WPARAM message, LPARAM data) noexcept {
    if (code == HC_ACTION && message == WM_LBUTTONDOWN) {
        const auto* event = reinterpret_cast<const MSLLHOOKSTRUCT*>(data);
        // Counts synthesized presses, not those of a real mouse.
        if ((event->flags & LLMHF_INJECTED) != 0) {
            if (std::atomic<long long>* sent = sentCounter.load()) {
                sent->fetch_add(1);
            }
        }
    }
    return CallNextHookEx(nullptr, code, message, data);
}

POINT ClickWitness::clientOrigin() const {
    POINT origin{0, 0};
    ClientToScreen(m_window, &origin);
    return origin;
}

bool ClickWitness::bringToFront() {
    bool front = false;
    onWindowThread([&] {
        SetForegroundWindow(m_window);
        front = pumpUntil([&] { return GetForegroundWindow() == m_window; }, 5000);
        settle(100);
    });
    return front;
}

void ClickWitness::clear() {
    onWindowThread([&] {
        settle(200);
        m_recorder->events.clear();
    });
    m_sent.store(0);
}

// The quiet time starts at the call: with 500, a last press seen at 2000 ms ends the wait near
// 2500 ms, but a first press later than 500 ms is missed by it.
std::vector<ButtonEvent> ClickWitness::collect(DWORD quiet, DWORD limit) {
    long long seen = m_sent.load();
    ULONGLONG since = GetTickCount64();
    const ULONGLONG end = since + limit;
    while (GetTickCount64() < end) {
        Sleep(20);
        if (m_sent.load() != seen) {
            seen = m_sent.load();
            since = GetTickCount64();
        } else if (GetTickCount64() - since >= quiet) {
            break;
        }
    }
    std::vector<ButtonEvent> events;
    onWindowThread([&] {
        settle(300);
        // Copied, so the events stay until clear.
        events = m_recorder->events;
    });
    return events;
}

} // namespace murivo::wintest
