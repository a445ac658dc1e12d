#pragma once

#include <windows.h>

#include <functional>

namespace murivo::wintest {

// Handles this thread's messages until done() or the time is up; a filter sees each message first and
// keeps it from being dispatched when it returns true, as Qt's native event filters do. True when done.
bool pumpUntil(const std::function<bool()>& done, DWORD milliseconds,
               const std::function<bool(MSG&)>& filter = {});

// Handles messages for a while, so that anything still on its way arrives.
void settle(DWORD milliseconds, const std::function<bool(MSG&)>& filter = {});

} // namespace murivo::wintest
