// Start-up: from the exec of the program to its main window mapped on the private server, and the
// memory of the idle program after it, Murivo against a minimal Qt Widgets program built the same way.
#include "bench/Benchmarks.h"
#include "bench/Surroundings.h"
#include "tests/support/XClient.h"

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

namespace murivo::bench {

namespace {

struct Free {
    void operator()(void* p) const { std::free(p); }
};
template <class T> using Owned = std::unique_ptr<T, Free>;

// Another client on the server that sees every top-level window being mapped.
class MapWatcher : public test::XClient {
public:
    MapWatcher() {
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, root(), XCB_CW_EVENT_MASK, &mask);
        const char name[] = "_NET_WM_PID";
        const Owned<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, sizeof(name) - 1, name), nullptr));
        m_pidAtom = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
        sync();
        while (Owned<xcb_generic_event_t> stale{xcb_poll_for_event(m_connection)}) {
        }
    }

    // When a window of the process was mapped (not an override-redirect one), or nothing by the timeout;
    // cpu is what the process had used by then, in microseconds.
    std::optional<Clock::time_point> waitForWindowOf(pid_t pid, std::chrono::milliseconds timeout,
                                                     double& cpu) {
        const Clock::time_point end = Clock::now() + timeout;
        while (Clock::now() < end) {
            Owned<xcb_generic_event_t> event{xcb_poll_for_event(m_connection)};
            if (!event) {
                pollfd readable{xcb_get_file_descriptor(m_connection), POLLIN, 0};
                poll(&readable, 1, 5);
                continue;
            }
            const Clock::time_point at = Clock::now();
            if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY) {
                continue;
            }
            const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event.get());
            if (map->override_redirect == 0 && pidOf(map->window) == pid) {
                cpu = preciseCpuMicroseconds(pid);
                return at;
            }
        }
        return std::nullopt;
    }

private:
    pid_t pidOf(xcb_window_t window) {
        const Owned<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1),
            nullptr));
        if (!reply || xcb_get_property_value_length(reply.get()) != 4) {
            return 0;
        }
        return pid_t(*static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get())));
    }

    xcb_atom_t m_pidAtom = XCB_ATOM_NONE;
};

struct Start {
    bool ok = false;
    double seconds = 0;    // exec to the window mapped
    double cpuSeconds = 0; // the processor time the program used until then
    long residentKiB = 0;
};

Start startOnce(const Program& program, MapWatcher& watcher) {
    Start start;
    Process process(program);
    if (!process.started()) {
        return start;
    }
    double cpu = 0;
    const std::optional<Clock::time_point> mapped =
        watcher.waitForWindowOf(process.pid(), std::chrono::milliseconds(20000), cpu);
    if (!mapped) {
        return start;
    }
    start.seconds = seconds(*mapped - process.startedAt());
    start.cpuSeconds = cpu / 1e6;
    // Idle: the window painted, every event of the start handled.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    start.residentKiB = process.residentKiB();
    start.ok = start.residentKiB > 0;
    return start;
}

struct Taken {
    std::vector<double> seconds, cpu, mebibytes;
};

} // namespace

void startup(Context& context) {
    const Program murivo = builtProgram(MURIVO_EXECUTABLE, {});
    const Program minimal = builtProgram(MURIVO_MINIMAL_WIDGETS, {});
    MapWatcher watcher;
    // The first start of each reads its files from the disk and fills the font caches; not counted.
    startOnce(murivo, watcher);
    startOnce(minimal, watcher);
    Taken taken[2];
    bool ok = true;
    for (int r = 0; r < context.options.rounds; ++r) {
        std::fprintf(stderr, "start-up, round %d of %d\n", r + 1, context.options.rounds);
        for (int which = 0; which < 2; ++which) {
            const Start start = startOnce(which == 0 ? murivo : minimal, watcher);
            ok = ok && start.ok;
            taken[which].seconds.push_back(start.seconds * 1e3);
            taken[which].cpu.push_back(start.cpuSeconds * 1e3);
            taken[which].mebibytes.push_back(double(start.residentKiB) / 1024);
            std::fprintf(stderr, "  %-8s %6.1f ms to the window, %6.1f MiB resident%s\n",
                         which == 0 ? "murivo" : "minimal", start.seconds * 1e3,
                         double(start.residentKiB) / 1024, start.ok ? "" : " (failed)");
        }
    }
    if (!ok) {
        context.table.problem(
            QStringLiteral("start-up: a program did not show its window or could not be read"));
    }
    const auto line = [&](const QString& what, std::vector<double> Taken::*which, const QString& unit) {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < (taken[0].*which).size(); ++i) {
            ratios.push_back((taken[0].*which)[i] / (taken[1].*which)[i]);
        }
        const Spread ratio = spreadOf(ratios);
        context.table.add(
            {what, spreadText(spreadOf(taken[0].*which), 1, unit),
             QStringLiteral("minimal Qt Widgets program: ") + spreadText(spreadOf(taken[1].*which), 1, unit),
             spreadText(ratio, 2, QStringLiteral("x")), QStringLiteral("<= 1.5x"),
             yesNo(ok && ratio.median <= 1.5)});
    };
    line(QStringLiteral("Start-up: exec to the main window mapped"), &Taken::seconds, QStringLiteral(" ms"));
    line(QStringLiteral("Start-up: processor time until the main window is mapped, all threads"), &Taken::cpu,
         QStringLiteral(" ms"));
    line(QStringLiteral("Start-up: memory of the idle program (VmRSS)"), &Taken::mebibytes,
         QStringLiteral(" MiB"));
}

} // namespace murivo::bench
