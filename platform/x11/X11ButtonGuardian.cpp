// The guardian on X11: a child process forked at start-up, with its own connection to the display. The
// program and it share one word (an anonymous shared page) that says whether the button is held, and a
// pipe whose write end only the program holds: when the program ends, however it ends, the kernel closes
// that end and the guardian wakes up. If the word says held, it waits until the server has closed the
// program's own connections (the requests still in them, a press among them, are handled first; the
// X-Resource extension tells which clients are the program's), and if the server then says button 1 is
// down it lets it up through XTEST on its own connection, then ends. It ends too when the display goes.
#include "platform/ButtonGuardian.h"

#include "platform/x11/XcbReply.h"

#include <xcb/res.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace murivo::platform {

namespace {

using HeldWord = std::atomic<int>;
static_assert(HeldWord::is_always_lock_free);

constexpr int watchedEnd = 3; // the pipe's read end, in the guardian

xcb_connection_t* connectToDisplay() {
    for (int attempt = 0; attempt < 2; ++attempt) {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection) == 0) {
            return connection;
        }
        xcb_disconnect(connection);
        usleep(300 * 1000); // a server that was resetting takes connections again once it is done
    }
    return nullptr;
}

// True while the server has a client of that process.
bool hasClientOf(xcb_connection_t* connection, pid_t program) {
    const xcb_res_client_id_spec_t pids{0, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    const x11::XcbReply<xcb_res_query_client_ids_reply_t> clients(
        xcb_res_query_client_ids_reply(connection, xcb_res_query_client_ids(connection, 1, &pids), nullptr));
    if (!clients) {
        return false;
    }
    for (auto id = xcb_res_query_client_ids_ids_iterator(clients.get()); id.rem > 0;
         xcb_res_client_id_value_next(&id)) {
        if (xcb_res_client_id_value_value_length(id.data) == 1 &&
            pid_t(*xcb_res_client_id_value_value(id.data)) == program) {
            return true;
        }
    }
    return false;
}

// Waits (2 s at most) until the server has closed every connection of the program, which it does once
// it has handled the requests still in them.
void waitForClientsToGo(xcb_connection_t* connection, pid_t program) {
    const xcb_query_extension_reply_t* res = xcb_get_extension_data(connection, &xcb_res_id);
    const x11::XcbReply<xcb_res_query_version_reply_t> version(
        res != nullptr && res->present != 0
            ? xcb_res_query_version_reply(connection, xcb_res_query_version(connection, 1, 2), nullptr)
            : nullptr);
    const bool canAsk = version && (version->server_major > 1 || version->server_minor >= 2);
    for (int waited = 0; waited < 2000; waited += 5) {
        if (canAsk && !hasClientOf(connection, program)) {
            return;
        }
        usleep(5 * 1000);
        if (!canAsk && waited >= 200) {
            return; // no way to ask: a moment is what the server takes
        }
    }
}

void letButtonUpIfDown(xcb_connection_t* connection) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const x11::XcbReply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, screen->root), nullptr));
    if (!pointer || (pointer->mask & XCB_BUTTON_MASK_1) == 0) {
        return; // not down (the program died before its press reached the server, or let it up itself)
    }
    xcb_test_fake_input(connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // A round trip: the release is handled before the guardian goes.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

[[noreturn]] void guard(const HeldWord& held, pid_t program) {
    // Out of the program's process group and session: a Ctrl+C in its terminal, or a signal to the whole
    // group, is the program's to handle; the guardian outlives it long enough to look.
    setsid();
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU}) {
        std::signal(signal, SIG_IGN);
    }
    prctl(PR_SET_NAME, "murivo-guardian", 0, 0, 0);
    const int quiet = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (quiet >= 0) {
        dup2(quiet, STDIN_FILENO);
        dup2(quiet, STDOUT_FILENO);
    }
    xcb_connection_t* connection = connectToDisplay();
    if (connection == nullptr) {
        _exit(0); // no display: nothing to guard
    }
    pollfd watched[2] = {{watchedEnd, POLLIN, 0}, {xcb_get_file_descriptor(connection), POLLIN, 0}};
    for (;;) {
        if (poll(watched, 2, -1) < 0) {
            continue; // interrupted
        }
        if (watched[1].revents != 0) {
            // Nothing is asked for on this connection: only its end (the display gone) wakes it.
            while (const x11::XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(connection)}) {
            }
            if (xcb_connection_has_error(connection) != 0) {
                _exit(0);
            }
        }
        if (watched[0].revents != 0) {
            char byte = 0;
            if (read(watchedEnd, &byte, 1) == 0) {
                break; // the program has ended
            }
        }
    }
    if (held.load() != 0) {
        waitForClientsToGo(connection, program);
        letButtonUpIfDown(connection);
    }
    xcb_disconnect(connection);
    _exit(0);
}

class X11ButtonGuardian final : public ButtonGuardian {
public:
    X11ButtonGuardian(pid_t guardian, int programEnd, HeldWord* held)
        : m_guardian(guardian)
        , m_programEnd(programEnd)
        , m_held(held) {}
    ~X11ButtonGuardian() override {
        m_held->store(0);
        close(m_programEnd); // the guardian wakes, finds nothing held and ends
        waitpid(m_guardian, nullptr, 0);
        munmap(m_held, sizeof(HeldWord));
    }
    X11ButtonGuardian(const X11ButtonGuardian&) = delete;
    X11ButtonGuardian& operator=(const X11ButtonGuardian&) = delete;

    void holding(bool held) override { m_held->store(held ? 1 : 0); }

private:
    pid_t m_guardian;
    int m_programEnd;
    HeldWord* m_held;
};

} // namespace

std::unique_ptr<ButtonGuardian> startButtonGuardian() {
    void* page = mmap(nullptr, sizeof(HeldWord), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) {
        return nullptr;
    }
    auto* held = new (page) HeldWord(0);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        munmap(page, sizeof(HeldWord));
        return nullptr;
    }
    const pid_t program = getpid();
    const pid_t guardian = fork();
    if (guardian == 0) {
        // Nothing of the program's but the pipe's read end, moved to a known place, and the error output.
        dup2(ends[0], watchedEnd); // dup2 clears close-on-exec; the guardian runs nothing else anyway
        close_range(watchedEnd + 1, ~0U, 0);
        guard(*held, program);
    }
    close(ends[0]);
    if (guardian < 0) {
        close(ends[1]);
        munmap(page, sizeof(HeldWord));
        return nullptr;
    }
    return std::make_unique<X11ButtonGuardian>(guardian, ends[1], held);
}

} // namespace murivo::platform
