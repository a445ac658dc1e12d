#include "platform/Timers.h"

#include <windows.h>

#include <timeapi.h> // after windows.h, whose types it uses

namespace murivo::platform {

void requestPreciseSleeps() {
    // Windows rounds sleeps up to its timer tick (about 15.6 ms) unless a finer one is asked for; the
    // request holds for the life of the process.
    timeBeginPeriod(1);
}

} // namespace murivo::platform
