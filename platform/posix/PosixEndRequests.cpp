// SIGTERM, SIGINT and SIGHUP as requests to end the program: the handler sets the flag and writes a byte
// to a pipe of its own (the only things a signal handler may safely do here); the event loop reads it.
#include "platform/EndRequests.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace murivo::platform {

namespace {

std::atomic<bool>* requestFlag = nullptr;
int wakeUp = -1;

extern "C" void onEndRequest(int /*signal*/) {
    const int saved = errno;
    if (requestFlag != nullptr) {
        requestFlag->store(true);
    }
    if (wakeUp >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeUp, &byte, 1);
    }
    errno = saved;
}

class PosixEndRequests final : public EndRequests {
public:
    PosixEndRequests(int readEnd, int writeEnd)
        : m_read(readEnd)
        , m_write(writeEnd) {}
    ~PosixEndRequests() override {
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
            std::signal(signal, SIG_DFL);
        }
        wakeUp = -1;
        ::close(m_read);
        ::close(m_write);
    }
    PosixEndRequests(const PosixEndRequests&) = delete;
    PosixEndRequests& operator=(const PosixEndRequests&) = delete;

    int descriptor() const override { return m_read; }
    void read() override {
        char bytes[64];
        while (::read(m_read, bytes, sizeof bytes) > 0) {
        }
    }

private:
    int m_read;
    int m_write;
};

} // namespace

std::unique_ptr<EndRequests> takeEndRequests(std::atomic<bool>& flag) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        return nullptr;
    }
    requestFlag = &flag;
    wakeUp = ends[1];
    struct sigaction action {};
    action.sa_handler = onEndRequest;
    sigemptyset(&action.sa_mask);
    // Interrupted calls go on; a second request of the same kind ends the program at once.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
    return std::make_unique<PosixEndRequests>(ends[0], ends[1]);
}

} // namespace murivo::platform
