#pragma once

#include "platform/MouseBrake.h"
#include "platform/OwnMoves.h"

#include <windows.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace murivo::platform::windows {

// The user's pointer motion, from a low-level mouse hook: a move that the system does not mark as
// injected (LLMHF_INJECTED) came from a real mouse, unless it is to a place the run moved the pointer to
// (some systems report SetCursorPos as such a move). The hook runs on a thread of its own that does
// nothing but pump its messages, so that the system's mouse never waits for a UI thread busy with a row;
// the run reads a counter, which asks the system nothing. One brake per process.
class WinMouseBrake final : public MouseBrake {
public:
    // Starts the hook's thread; without a hook (the system refused it) the brake never acts.
    WinMouseBrake();
    ~WinMouseBrake() override;
    WinMouseBrake(const WinMouseBrake&) = delete;
    WinMouseBrake& operator=(const WinMouseBrake&) = delete;

    void begin() override;
    void end() override;
    void movingTo(Point point) override;
    bool userMoved() override;

    // True while the hook is in place.
    bool available() const { return m_hooked.load(); }
    // Moves of a real mouse the hook has seen since it was set.
    long long userMoves() const { return m_userMoves.load(); }

private:
    static LRESULT CALLBACK hook(int code, WPARAM message, LPARAM data) noexcept;
    void pumpHook();
    // On the hook's thread: whether a move to this point is one of the run's latest own.
    bool ownMove(POINT point);

    std::atomic<long long> m_userMoves{0};
    std::atomic<bool> m_hooked{false};
    std::atomic<DWORD> m_threadId{0};
    std::thread m_thread;
    int m_depth = 0;
    long long m_seenAtBegin = 0;
    bool m_moved = false;
    std::mutex m_ownLock; // the run's moves, told on the UI thread, looked at on the hook's
    OwnMoves m_own{4096}; // Wine reports a move twice, the second time as late as the X server gives it
};

} // namespace murivo::platform::windows
