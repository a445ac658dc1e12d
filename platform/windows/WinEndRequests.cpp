#include "platform/EndRequests.h"

namespace murivo::platform {

// Windows asks a program to end by closing its windows (WM_CLOSE, WM_QUERYENDSESSION), which Qt hands on as
// it does a close by the user: no requests of another kind.
std::unique_ptr<EndRequests> takeEndRequests(std::atomic<bool>& /*flag*/) {
    return nullptr;
}

} // namespace murivo::platform
