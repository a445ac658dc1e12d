#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace murivo::wintest {

// Another program's window that handles its input late and takes a press where the cursor is when it
// gets round to it (as some paint programs do): a top-most window on a thread of its own, which handles
// its messages as they come, but sleeps on each press before it asks GetCursorPos where it is. When it
// draws, it paints a black pixel where it takes a press, as a pencil does, and it can lose every n-th of
// its first presses (drops the n-th, the 2n-th ... of the first `within`).
struct WitnessDrawing {
    bool draws = false;
    int dropsOneIn = 0;
    int within = 0;
};

class SlowWitness {
public:
    using Drawing = WitnessDrawing;
    SlowWitness(int x, int y, int width, int height, DWORD lateMs, Drawing drawing = {});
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
    Drawing m_drawing;
    std::vector<POINT> m_drawn; // client positions of the pixels it painted
    HWND m_window = nullptr;
    std::atomic<DWORD> m_threadId{0};
    mutable std::mutex m_mutex;
    std::vector<POINT> m_presses;
    std::thread m_thread;
};

} // namespace murivo::wintest
