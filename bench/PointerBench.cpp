// The X11 pointer's cost on the sending thread: the application's pointer, on its own connection,
// against the same pointer on Qt's connection, which Qt's event reader thread waits on.
#include "bench/Benchmarks.h"
#include "bench/Recorder.h"
#include "bench/Surroundings.h"
#include "platform/x11/X11Pointer.h"
#include "tests/support/QtX11.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <sys/resource.h>
#include <time.h>

#include <cstdio>

namespace murivo::bench {

namespace {

// This clock advances only while the calling thread runs, so time spent blocked is left out. 2 s
// and 500000 ns become 2000500 us.
double threadCpuMicroseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// Both are running totals for the thread, so only the difference between two readings means
// anything.
struct Switches {
    long voluntary = 0;   // the thread waited: for a lock, for the socket
    long involuntary = 0; // it was put aside for another thread
};

// RUSAGE_THREAD counts the calling thread alone, so this has to be called on the thread that sends
// the clicks.
Switches switches() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return {usage.ru_nvcsw, usage.ru_nivcsw};
}

// Each vector holds one entry per round. The same index in both Taken objects means the same
// round, which the ratios in pointer() rely on.
struct Taken {
    std::vector<double> wall, cpu, waits, preempted, server;
};

} // namespace

// Each round sends the same points through both pointers and has the recorder check what arrived.
// Costs are divided by the number of clicks, and the table compares the two connections round by
// round.
void pointer(Context& context) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* qt = x11->connection();
    platform::x11::X11Pointer onQt(qt, xcb_setup_roots_iterator(xcb_get_setup(qt)).data->root);
    platform::Pointer& own = context.system.pointer();
    const int count = context.options.clicks;
    const std::vector<QPoint> points = clickPoints(count, QRect(50, 50, 1500, 900));
    // The clicks cover x from 50 to 1549 and y from 50 to 949, inside the 1600 x 1000 given here.
    Recorder recorder(0, 0, 1600, 1000);
    Taken taken[2];
    bool ok = true;
    long qtEvents = 0;
    const pid_t server = childNamed("Xvfb");
    for (int r = 0; r < context.options.rounds; ++r) {
        std::fprintf(stderr, "pointer, round %d of %d (%d clicks back to back each)\n", r + 1,
                     context.options.rounds, count);
        // 0 is the application's own connection and 1 is Qt's; taken[] uses the same order, and
        // the ratios divide 0 by 1.
        for (int which = 0; which < 2; ++which) {
            platform::Pointer& pointer = which == 0 ? own : static_cast<platform::Pointer&>(onQt);
            QCoreApplication::processEvents(); // what the last round left
            const test::QtEventCounter events;
            // A click is a press and a release, hence two events a point. This clears the
            // recorder, so it has to come before the first click is sent.
            recorder.expect(2 * points.size());
            const Switches before = switches();
            const double serverBefore = processCpuMicroseconds(server);
            const double cpu = threadCpuMicroseconds();
            // The wall clock starts last and stops first, so the other readings are not part of
            // the time per click.
            const Clock::time_point start = Clock::now();
            for (const QPoint& p : points) {
                pointer.moveTo(p.x(), p.y());
                pointer.leftDown();
                pointer.leftUp();
            }
            const Clock::time_point end = Clock::now();
            // The thread's CPU and switches are read before waitForAll, so that waiting for the
            // events to arrive is not charged to sending them.
            const double cpuPerClick = (threadCpuMicroseconds() - cpu) / count;
            const Switches after = switches();
            const double waitsPerClick = double(after.voluntary - before.voluntary) / count;
            const double preemptedPerClick = double(after.involuntary - before.involuntary) / count;
            const ClickRound round =
                checkClicks(recorder, points, start, recorder.waitForAll(patience(points.size())));
            // The server's CPU is read only after the wait, because the server may still be
            // working on clicks when the last one has been sent.
            const double serverPerClick = (processCpuMicroseconds(server) - serverBefore) / count;
            // One bad round marks the whole benchmark, but its figures are still kept and the rows
            // are still added beside the problem.
            ok = ok && round.ok;
            QCoreApplication::processEvents();
            qtEvents += events.count();
            taken[which].wall.push_back(microseconds(end - start) / count);
            taken[which].cpu.push_back(cpuPerClick);
            taken[which].waits.push_back(waitsPerClick);
            taken[which].preempted.push_back(preemptedPerClick);
            taken[which].server.push_back(serverPerClick);
            std::fprintf(stderr,
                         "  %-16s %.1f us per click, thread CPU %.1f us, %.3f waits, %.3f put aside, server "
                         "CPU %.1f us%s\n",
                         which == 0 ? "own connection" : "Qt's connection", microseconds(end - start) / count,
                         cpuPerClick, waitsPerClick, preemptedPerClick, serverPerClick,
                         round.ok ? "" : " (clicks lost!)");
        }
    }
    if (!ok) {
        context.table.problem(QStringLiteral("pointer: clicks were lost or out of order"));
    }
    // The member pointer picks which of the five vectors a row is about. Ratios are formed within
    // each round and then spread, so a change in load between rounds affects both sides of a
    // ratio: 4 us against 8 us gives 0.5x.
    const auto line = [&](const QString& what, std::vector<double> Taken::*which, int decimals) {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < (taken[0].*which).size(); ++i) {
            ratios.push_back((taken[0].*which)[i] / (taken[1].*which)[i]);
        }
        context.table.add(
            {QStringLiteral("Pointer, %1 clicks back to back: %2, own connection / Qt's")
                 .arg(count)
                 .arg(what),
             spreadText(spreadOf(taken[0].*which), decimals),
             QStringLiteral("on Qt's connection: ") + spreadText(spreadOf(taken[1].*which), decimals),
             spreadText(spreadOf(ratios), 2, QStringLiteral("x")),
             {},
             {}});
    };
    line(QStringLiteral("sending thread's CPU per click (us)"), &Taken::cpu, 1);
    line(QStringLiteral("sending thread's waits for the CPU per click"), &Taken::waits, 3);
    line(QStringLiteral("sending thread put aside for another per click"), &Taken::preempted, 3);
    line(QStringLiteral("X server's CPU per click (us)"), &Taken::server, 1);
    line(QStringLiteral("wall time per click (us)"), &Taken::wall, 1);
    // qtEvents adds up the events seen under both pointers, hence the factor 2: 5 rounds of 1000
    // clicks are 10000 clicks. Writing it as 2.0 also keeps the product out of int arithmetic.
    const double perClick = double(qtEvents) / (2.0 * context.options.rounds * count);
    context.table.add(
        {QStringLiteral("Pointer: events the server sends Qt's connection per click, whoever clicks"),
         number(perClick, 2),
         {},
         {},
         {},
         {}});
}

} // namespace murivo::bench
