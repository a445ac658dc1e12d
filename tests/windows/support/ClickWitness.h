#pragma once

#include "tests/windows/support/RecorderWindow.h"

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace murivo::wintest {

// The witness for the clicks of another program's run: a recorder window on a thread of its own, which
// takes its input messages only when asked, after the run (it answers messages sent to it meanwhile). Under
// Wine the X server reports every move of the cursor to the window under it; a window whose thread handles
// its messages during the run hands those reports on as moves of its own mouse, late, and they can land
// between a press and its release. Read after the run, they come too late to move anything (Windows itself
// sends no such moves). While the run goes on, a low-level mouse hook on a further thread counts the presses
// that go out, so that the test knows when to press a key and when the run has ended.
class ClickWitness {
public:
    ClickWitness(int x, int y, int width, int height);
    ~ClickWitness();
    ClickWitness(const ClickWitness&) = delete;
    ClickWitness& operator=(const ClickWitness&) = delete;

    HWND handle() const { return m_window; }
    POINT clientOrigin() const;
    // Brings the window to the front, on its thread; true once it is the foreground window.
    bool bringToFront();
    // Forgets everything received and sent so far: the window takes its messages now.
    void clear();
    // The left-button presses programs have sent since the last clear, as the hook saw them go out.
    std::size_t pressesSent() const { return std::size_t(m_sent.load()); }
    // Waits until no press has gone out for `quiet` milliseconds (at most `limit`), then lets the window
    // take its messages: the presses and releases it received since the last clear.
    std::vector<ButtonEvent> collect(DWORD quiet = 500, DWORD limit = 30000);

private:
    // Runs the task on the window's thread, which takes its messages while it does, and waits for it.
    void onWindowThread(std::function<void()> task);
    void windowThread();
    void hookThread();
    static LRESULT CALLBACK hook(int code, WPARAM message, LPARAM data) noexcept;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<void()> m_task;
    bool m_taskDone = false;
    bool m_quit = false;
    HANDLE m_wake = nullptr; // set when a task is waiting for the window's thread
    std::unique_ptr<RecorderWindow> m_recorder;
    HWND m_window = nullptr;
    std::thread m_thread;

    std::atomic<long long> m_sent{0};
    std::atomic<DWORD> m_hookThreadId{0};
    std::thread m_hookThread;
};

} // namespace murivo::wintest
