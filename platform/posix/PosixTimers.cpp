#include "platform/Timers.h"

#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace murivo::platform {

void requestPreciseSleeps() {
#if defined(__linux__)
    // The kernel lets a sleep end up to the thread's timer slack late (50 us by default), to batch
    // wake-ups; one nanosecond asks for the deadline itself. Threads started afterwards inherit it.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
    // Other POSIX systems have no slack of their own to ask for: nanosleep ends at the deadline the
    // clock's resolution allows.
}

} // namespace murivo::platform
