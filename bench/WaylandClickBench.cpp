// Clicks per second through the Wayland channels against XTEST, side by side in one run: the same run
// (no waits, no notifications, no pumping) through XTEST into an X11 window on a private Xvfb, through
// the wlroots virtual pointer into a Wayland window of another program on a private headless sway, and
// through the RemoteDesktop portal (the real xdg-desktop-portal, a recording backend behind it). Each
// counts from the run's start to the last click received; rounds alternate the order.
//
//   murivo_bench_wayland [--clicks N] [--rounds R]
//
// Prints a Markdown table.
#include "bench/Seams.h"
#include "bench/Table.h"
#include "engine/DrawingRun.h"
#include "platform/wayland/PortalPointer.h"
#include "platform/wayland/WlrPointer.h"
#include "platform/x11/X11Pointer.h"
#include "tests/support/DbusSession.h"
#include "tests/support/PortalDesktop.h"
#include "tests/support/SwayServer.h"
#include "tests/support/WaylandWitness.h"
#include "tests/support/XClient.h"
#include "tests/support/XvfbServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLocale>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

using namespace murivo;
using namespace murivo::bench;

namespace {

// Every pixel red, 1000 a row: one click per pixel, at (100 + column, 100 + row).
QImage allRed(int clicks) {
    const int width = 1000;
    QImage picture(width, (clicks + width - 1) / width, QImage::Format_RGB888);
    picture.fill(Qt::white);
    for (int i = 0; i < clicks; ++i) {
        picture.setPixel(i % width, i / width, red);
    }
    return picture;
}

// Between rows: reads what the witness has said, so that its output pipe never fills and stops it.
class ReadingPump final : public EventPump {
public:
    explicit ReadingPump(std::function<void()> read)
        : m_read(std::move(read)) {}
    void processPendingEvents() override { m_read(); }

private:
    std::function<void()> m_read;
};

// Clicks per second: the run, then waiting (at most a minute) until the receiver has them all.
double rate(platform::Pointer& pointer, const QImage& picture, int clicks,
            const std::function<bool()>& allReceived, EventPump& pump) {
    const FixedFields fields(picture, redIndex, 100, 100);
    ZeroDelay delay;
    NullNotifier notifier;
    RunState state;
    QElapsedTimer timer;
    timer.start();
    drawPicture(RunKind::Start, state, fields, RunSeam{pointer, delay, pump, notifier});
    const QDeadlineTimer patience(60000);
    while (!allReceived()) {
        if (patience.hasExpired()) {
            return 0;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return clicks / (double(timer.nsecsElapsed()) / 1e9);
}

QString perSecond(double value) {
    return QLocale(QLocale::English).toString(value, 'f', 0) + QStringLiteral("/s");
}

} // namespace

int main(int argc, char** argv) {
    int clicks = 2000;
    int rounds = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QByteArray arg = argv[i];
        if (arg == "--clicks") {
            clicks = std::max(2, std::atoi(argv[i + 1]));
        } else if (arg == "--rounds") {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        }
    }
    test::DbusSession bus(test::DbusSession::Services::OnlyStarted);
    test::XvfbServer xvfb(1600, 1000);
    if (!bus.running() || !xvfb.running()) {
        std::fprintf(stderr, "cannot start a private bus and X server\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    test::SwayServer sway;
    test::PortalDesktop portal({});
    if (!sway.running() || !portal.running()) {
        std::fprintf(stderr, "cannot start sway or the portal: %s %s\n", qPrintable(sway.error()),
                     qPrintable(portal.error()));
        return 1;
    }
    const QImage picture = allRed(clicks);

    test::ClickRecorder recorder(0, 0, 1600, 1000);
    test::XClient sender;
    platform::x11::X11Pointer xtest(sender.connection(), sender.root());
    std::unique_ptr<platform::wayland::WlrPointer> wlr = platform::wayland::WlrPointer::connect();
    test::WaylandWitness witness(0);
    std::unique_ptr<platform::wayland::PortalPointer> remote = platform::wayland::PortalPointer::connect();
    if (!wlr || !witness.ready() || !witness.waitForPointer() || !remote) {
        std::fprintf(stderr, "no virtual pointer, witness or portal pointer\n");
        return 1;
    }

    NullPump noPump;
    ReadingPump readWitness([&] {
        QCoreApplication::processEvents();
        witness.collect();
    });
    struct Channel {
        const char* name;
        std::function<double()> round;
        std::vector<double> rates;
    };
    std::vector<Channel> channels{
        {"XTEST into an X11 window (Xvfb)",
         [&] {
             recorder.clear();
             return rate(
                 xtest, picture, clicks,
                 [&] {
                     sender.sync();
                     recorder.collect();
                     return recorder.pressPositions().size() >= clicks &&
                            recorder.events().size() >= std::size_t(2 * clicks);
                 },
                 noPump);
         },
         {}},
        {"wlroots virtual pointer into a Wayland window (headless sway)",
         [&] {
             witness.clear();
             return rate(
                 *wlr, picture, clicks,
                 [&] {
                     witness.collect();
                     return witness.events().size() >= 2 * clicks;
                 },
                 readWitness);
         },
         {}},
        {"RemoteDesktop portal (xdg-desktop-portal, recording backend)",
         [&] {
             const qsizetype before = portal.calls().size();
             return rate(
                 *remote, picture, clicks,
                 [&] {
                     // Each click: a move, a press, a release (the first move twice).
                     return portal.calls().size() - before >= 3 * clicks;
                 },
                 noPump);
         },
         {}},
    };
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < channels.size(); ++i) {
            Channel& channel = channels[(i + std::size_t(round)) % channels.size()];
            channel.rates.push_back(channel.round());
        }
    }
    const double xtestRate = median(channels[0].rates);
    std::printf("| Clicks per second, received (run start to last release), %d clicks, median of %d | Rate | "
                "Min - max | Against XTEST |\n|---|---|---|---|\n",
                clicks, rounds);
    for (const Channel& channel : channels) {
        const auto [low, high] = std::minmax_element(channel.rates.begin(), channel.rates.end());
        std::printf("| %s | %s | %s - %s | %.3fx |\n", channel.name,
                    qPrintable(perSecond(median(channel.rates))), qPrintable(perSecond(*low)),
                    qPrintable(perSecond(*high)), xtestRate > 0 ? median(channel.rates) / xtestRate : 0.0);
    }
    return 0;
}
