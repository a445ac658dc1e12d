/*
 * Waits for the window under the latest input to work through it, by timing WM_NULL round trips.
 * begin() and end() bracket a run and may nest; sent() notes an input only inside one, and
 * waitHandled() uses that note up. Failures are counted per thread until the next outermost
 * begin(). Reading the modifier keys is independent of this.
 */
#include "platform/windows/WinTargetWatch.h"

namespace murivo::platform::windows {

namespace {

// The messages an input puts into the queue of the window's thread.
int messagesOf(Input input) {
    switch (input) {
    case Input::Click:
        return 3; // a move, a press and a release
    case Input::Press:
        return 2; // a move and a press
    case Input::Move:
    case Input::Release:
        return 1;
    }
    return 1;
}

bool down(int virtualKey) {
    // The high bit means down now; the low bit, about earlier presses, is masked out.
    return (GetAsyncKeyState(virtualKey) & 0x8000) != 0;
}

} // namespace

void WinTargetWatch::begin() {
    if (m_depth++ == 0) {
        m_pending = false;
        m_unanswered.clear();
    }
}

void WinTargetWatch::end() {
    if (m_depth > 0 && --m_depth == 0) {
        m_pending = false;
    }
}

void WinTargetWatch::sent(Input input, Point where) {
    if (m_depth == 0) {
        return;
    }
    m_pending = true;
    m_input = input;
    m_where = POINT{where.x, where.y};
}

Answer WinTargetWatch::waitHandled() {
    if (!m_pending) {
        return Answer::Nothing;
    }
    m_pending = false;
    const HWND window = WindowFromPoint(m_where);
    if (window == nullptr) {
        return Answer::Nothing;
    }
    DWORD process = 0;
    const DWORD thread = GetWindowThreadProcessId(window, &process);
    if (thread == 0 || process == GetCurrentProcessId()) {
        return Answer::Nothing; // Murivo's own window: its thread is this run's
    }
    int& unanswered = m_unanswered[thread];
    // After two failed waits in a row the thread is given up on at once; one success resets the
    // count.
    if (unanswered >= 2) {
        return Answer::Unanswered;
    }
    const DWORD started = GetTickCount();
    // The <= adds the extra round trip: a click makes four.
    for (int sent = 0; sent <= messagesOf(m_input); ++sent) {
        const DWORD spent = GetTickCount() - started;
        DWORD_PTR result = 0;
        // One budget covers the whole loop: after 400 ms, the next message gets 600. Testing spent
        // first keeps the unsigned subtraction from wrapping.
        if (spent >= answerBoundMs ||
            SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_ERRORONEXIT,
                                answerBoundMs - spent, &result) == 0) {
            ++unanswered;
            return Answer::Unanswered;
        }
    }
    unanswered = 0;
    return Answer::Handled;
}

HeldKeys WinKeyboard::heldKeys() {
    HeldKeys held;
    if (down(VK_SHIFT)) {
        held |= HeldKey::Shift;
    }
    if (down(VK_CONTROL)) {
        held |= HeldKey::Control;
    }
    if (down(VK_MENU)) {
        held |= HeldKey::Alt;
    }
    if (down(VK_LWIN) || down(VK_RWIN)) {
        held |= HeldKey::Super;
    }
    return held;
}

} // namespace murivo::platform::windows
