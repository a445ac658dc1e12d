#pragma once

#include <atomic>
#include <memory>

namespace murivo::platform {

// Requests from the system to end the program: on POSIX systems SIGTERM (a logout, kill, a service
// manager), SIGINT (Ctrl+C in the terminal it was started from) and SIGHUP (that terminal closed).
// Windows sends none: it closes the program's windows instead.
//
// Taken, a request no longer ends the program where it is: it sets the flag at once, from wherever the
// program is (a run checks it before each click and move), and makes the descriptor readable, so that
// the event loop can end the program as closing its window does. A second request of the same kind ends
// the program at once, as the first would have without this.
class EndRequests {
public:
    virtual ~EndRequests() = default;
    // Readable once a request has come; read() empties it again.
    virtual int descriptor() const = 0;
    virtual void read() = 0;
};

// Takes the system's end requests from now on, into the flag (which must outlive the program's last
// request: a static or one that lives as long as the program); null where the system sends none.
std::unique_ptr<EndRequests> takeEndRequests(std::atomic<bool>& flag);

} // namespace murivo::platform
