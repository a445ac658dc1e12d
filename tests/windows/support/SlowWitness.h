#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace murivo::wintest {

// Another program's window that handles its input late and takes a press where the cursor is when it
// gets round to it (as some paint programs do): a top-most window on a thread of its own, which handles
// its messages as they come, but sleeps on each press before it asks GetCursorPos where it is.
class SlowWitness {
public:
    SlowWitness(int x, int y, int width, int height, DWORD lateMs);
    ~SlowWitness();
    SlowWitness(const SlowWitness&) = delete;
    SlowWitness& operator=(const SlowWitness&) = delete;

    HWND handle() const { return m_window; }
    POINT clientOrigin() const;
    // Where the presses were taken, in screen pixels, in order; waits until count have been or the time
    // is up.
    std::vector<POINT> presses(std::size_t count, DWORD limit) const;
    void clear();

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    DWORD m_lateMs;
    HWND m_window = nullptr;
    std::atomic<DWORD> m_threadId{0};
    mutable std::mutex m_mutex;
    std::vector<POINT> m_presses;
    std::thread m_thread;
};

} // namespace murivo::wintest
