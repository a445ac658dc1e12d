/*
 * Runs a thread's message loop for a bounded time, emptying the queue before each test of the
 * condition; settle is the same loop with a condition that never holds.
 */
#include "tests/windows/support/Pump.h"

#include <algorithm>

namespace murivo::wintest {

bool pumpUntil(const std::function<bool()>& done, DWORD milliseconds,
               const std::function<bool(MSG&)>& filter) {
    const ULONGLONG end = GetTickCount64() + milliseconds;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (!filter || !filter(message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
        if (done()) {
            return true;
        }
        const ULONGLONG now = GetTickCount64();
        if (now >= end) {
            return false;
        }
        // Wakes on new input or after at most 20 ms, since done() may change without a message;
        // with 7 ms left it waits 7.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<ULONGLONG>(end - now, 20)),
                                  QS_ALLINPUT);
    }
}

void settle(DWORD milliseconds, const std::function<bool(MSG&)>& filter) {
    pumpUntil([] { return false; }, milliseconds, filter);
}

} // namespace murivo::wintest
