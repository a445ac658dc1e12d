#pragma once

namespace murivo::platform {

// Asks the system to end the calling thread's sleeps as close to their deadline as it can, so that
// a wait of a few milliseconds lasts those milliseconds and little more. Threads the caller starts
// afterwards inherit it where the system passes it on.
void requestPreciseSleeps();

} // namespace murivo::platform
