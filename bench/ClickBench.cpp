// Synthetic clicks into another client, every sender in turn in each round, each received by a recording
// window: the real window started by its hotkey, the limit beside it and on a server of its own, xdotool
// and pynput.
#include "bench/Benchmarks.h"
#include "bench/Recorder.h"
#include "bench/Seams.h"
#include "bench/Surroundings.h"
#include "frm_Main/LabeledEdit.h"
#include "frm_Main/StatusBar.h"
#include "frm_Main/TrayIcon.h"
#include "frm_Main/frm_Main.h"
#include "picture/Picture.h"
#include "platform/ForwardingSystem.h"
#include "tests/support/XClient.h"
#include "tests/support/XvfbServer.h"

#include <QCoreApplication>
#include <QLineEdit>

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <thread>

namespace murivo::bench {

namespace {

constexpr std::uint32_t XK_F10 = 0xffc7;

// One way of sending the clicks: it sends them all, to the X server given, and tells how they arrived.
struct Sender {
    const char* name;
    pid_t server;
    std::function<ClickRound(const std::vector<QPoint>&)> send;
};

// The picture whose run clicks the points: one pixel of the colour per point, row by row over the area.
QImage pictureOf(const std::vector<QPoint>& points, const QRect& area) {
    const int width = area.width();
    const int height = int((points.size() + std::size_t(width) - 1) / std::size_t(width));
    QImage picture(width, height, QImage::Format_RGB888);
    picture.fill(Qt::white);
    for (const QPoint& p : points) {
        picture.setPixel(p - area.topLeft(), red);
    }
    return picture;
}

// The main window as a user has it (its tray icon in trayer, its balloons, the status panel, the mouse
// brake, the event pump at every row, the X11 pointer), its waits taken out: F10, pressed on the
// keyboard, starts the run. From the press to the last release received.
ClickRound realWindow(TMain& main, test::XClient& keyboard, Recorder& recorder,
                      const std::vector<QPoint>& points) {
    recorder.expect(2 * points.size());
    const Clock::time_point start = Clock::now();
    keyboard.tapKey(XK_F10);
    const Clock::time_point end = start + patience(points.size());
    while (!recorder.waitForAll(std::chrono::milliseconds(0)) && Clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50); // the run goes on in here
    }
    ClickRound round =
        checkClicks(recorder, points, start, recorder.waitForAll(std::chrono::milliseconds(0)));
    processEventsFor(std::chrono::milliseconds(200)); // what the run's end left to do (its status, balloons)
    const QString done = QStringLiteral("done: %1 clicks drawn").arg(points.size());
    if (round.ok && main.statbar->runText() != done) {
        round.ok = false;
        round.problem = QStringLiteral("the status panel says \"%1\"").arg(main.statbar->runText());
    }
    return round;
}

// Another program, reading the points from its standard input.
ClickRound process(const Program& program, const QByteArray& input, Recorder& recorder,
                   const std::vector<QPoint>& points) {
    recorder.expect(2 * points.size());
    Process sender(program, input);
    // Without a running program no click will come, so the round ends here rather than after the
    // full patience.
    if (!sender.started()) {
        ClickRound round;
        round.problem = sender.error();
        return round;
    }
    const bool complete = recorder.waitForAll(patience(points.size()));
    // The clock runs from the program's start, so its loading, such as the Python interpreter's,
    // lowers the received rate; the steady rate leaves it out by counting from the first click.
    ClickRound round = checkClicks(recorder, points, sender.startedAt(), complete);
    // After a complete round the program gets 30 s to finish; after an incomplete one the patience
    // is already spent, so it gets 1 s more.
    const Ended ended = sender.wait(std::chrono::milliseconds(complete ? 30000 : 1000));
    // A bad exit spoils a round that was good so far; a problem checkClicks has already found is
    // not overwritten.
    if (round.ok && !ended.normal) {
        round.ok = false;
        round.problem = program.path + QStringLiteral(" failed (exit code %1)").arg(ended.code);
    }
    return round;
}

// The list takes in the whole of standard input before the first click, so nothing is sent until
// the input has ended.
const char* const pynputScript = R"(import sys
from pynput.mouse import Button, Controller
points = [tuple(int(v) for v in line.split()) for line in sys.stdin]
mouse = Controller()
for x, y in points:
    mouse.position = (x, y)
    mouse.press(Button.left)
    mouse.release(Button.left)
)";

// The desktop's system, with the pacing by the program drawn in on or off.
class PacingSwitch final : public platform::ForwardingSystem {
public:
    using ForwardingSystem::ForwardingSystem;
    void pace(bool on) { m_pace = on; }
    platform::TargetWatch& targetWatch() override {
        return m_pace ? forwarded().targetWatch() : platform::noTargetWatch();
    }

private:
    bool m_pace = false;
};

// A second private X server, as large as the first, where nothing but the limit and its recording window
// run: no Murivo, no Qt, no tray; it shows the pointer, as the first does. DISPLAY stays the first server's.
class BareServer {
public:
    BareServer() {
        const QByteArray display = qgetenv("DISPLAY");
        m_server.emplace(1600, 1000);
        qputenv("DISPLAY", display);
        if (m_server->running()) {
            showPointer(m_server->display().toLatin1().constData());
        }
    }
    bool running() const { return m_server->running(); }
    QByteArray display() const { return m_server->display().toLatin1(); }

private:
    std::optional<test::XvfbServer> m_server;
};

struct Taken {
    std::vector<double> received, steady;
    std::vector<double> server; // the X server's processor time per click, in microseconds
};

} // namespace

void clicks(Context& context) {
    const int count = context.options.clicks;
    const int rounds = context.options.rounds;
    // The drawing program's window along the bottom of the screen, the main window above it, the tray at
    // the top right (its balloons below it): nothing of Murivo's covers a point clicked.
    const QRect window(0, 640, 1600, 360);
    const QRect area(50, 680, 1500, 250);
    const std::vector<QPoint> points = clickPoints(count, area);
    QByteArray xdotoolInput;
    QByteArray pointLines;
    for (const QPoint& p : points) {
        xdotoolInput += "mousemove " + QByteArray::number(p.x()) + ' ' + QByteArray::number(p.y()) +
                        " click --delay 0 1\n";
        pointLines += QByteArray::number(p.x()) + ' ' + QByteArray::number(p.y()) + '\n';
    }

    const pid_t mainServer = childNamed("Xvfb");
    const BareServer bare;
    if (!bare.running()) {
        context.table.problem(QStringLiteral("clicks: the second Xvfb did not start"));
        return;
    }
    const TrayHost trayer;
    if (!trayer.ready()) {
        context.table.problem(QStringLiteral("clicks: trayer did not start; is it installed?"));
    }
    PacingSwitch system(context.system);
    TMain main(system);
    main.move(200, 0);
    main.show();
    waitUntil([&] { return main.JvTrayIcon1->trayAvailable(); }, std::chrono::milliseconds(10000));
    main.setLoadedPicture(Picture(PictureKind::Bitmap, pictureOf(points, area)));
    main.Edit1->setText(redIndex);
    main.off_X->setText(QString::number(area.left()));
    main.off_Y->setText(QString::number(area.top()));
    ZeroDelay zero;
    main.setDelay(&zero);

    processEventsFor(std::chrono::milliseconds(300));

    Recorder recorder(window.left(), window.top(), window.width(), window.height());
    Recorder bareRecorder(window.left(), window.top(), window.width(), window.height(),
                          Recorder::Motions::Ignored, bare.display().constData());
    test::XClient keyboard;
    const Program limit = builtProgram(MURIVO_XTEST_CLICKS, {});
    const Program bareLimit = builtProgram(MURIVO_XTEST_CLICKS, {QString::fromLatin1(bare.display())});
    const Program answeredLimit = builtProgram(MURIVO_XTEST_CLICKS, {QStringLiteral("--answered")});
    const Program keyHolder = builtProgram(MURIVO_KEY_HOLDER, {QString::fromLatin1(bare.display())});
    const Program xdotoolProgram = xdotool({QStringLiteral("-")});
    const Program pynput = pythonWithPynput(pynputScript);
    pid_t bareServer = 0;
    for (const pid_t server : childrenNamed("Xvfb")) {
        bareServer = server != mainServer ? server : bareServer;
    }
    const std::vector<Sender> senders{
        {"murivo", mainServer,
         [&](const std::vector<QPoint>& p) {
             system.pace(false);
             return realWindow(main, keyboard, recorder, p);
         }},
        {"beside", mainServer,
         [&](const std::vector<QPoint>& p) { return process(limit, pointLines, recorder, p); }},
        {"bare", bareServer,
         [&](const std::vector<QPoint>& p) { return process(bareLimit, pointLines, bareRecorder, p); }},
        {"holding", bareServer,
         [&](const std::vector<QPoint>& p) {
             Process holder(keyHolder);
             std::this_thread::sleep_for(std::chrono::milliseconds(300)); // its grabs are made at once
             return process(bareLimit, pointLines, bareRecorder, p);
         }},
        {"xdotool", mainServer,
         [&](const std::vector<QPoint>& p) { return process(xdotoolProgram, xdotoolInput, recorder, p); }},
        {"pynput", mainServer,
         [&](const std::vector<QPoint>& p) { return process(pynput, pointLines, recorder, p); }},
        {"paced", mainServer,
         [&](const std::vector<QPoint>& p) {
             system.pace(true);
             return realWindow(main, keyboard, recorder, p);
         }},
        {"answered", mainServer,
         [&](const std::vector<QPoint>& p) { return process(answeredLimit, pointLines, recorder, p); }},
    };

    // A first run of each kind that is not counted: the first run after the start makes what every later
    // one reuses (its working copy, the keyboard's connection, the balloon's window laid out).
    for (const bool pace : {false, true}) {
        system.pace(pace);
        realWindow(main, keyboard, recorder, points);
        processEventsFor(std::chrono::milliseconds(200));
    }
    std::map<std::string, Taken> taken;
    std::map<std::string, QString> failed;
    for (int r = 0; r < rounds; ++r) {
        std::fprintf(stderr, "clicks, round %d of %d (%d clicks each)\n", r + 1, rounds, count);
        for (const Sender& sender : senders) {
            const double serverBefore = preciseCpuMicroseconds(sender.server);
            const ClickRound round = sender.send(points);
            const double serverPerClick = (preciseCpuMicroseconds(sender.server) - serverBefore) / count;
            processEventsFor(
                std::chrono::milliseconds(200)); // what a run's end left to do (status, balloons)
            if (round.ok) {
                taken[sender.name].received.push_back(round.received);
                taken[sender.name].steady.push_back(round.steady);
                taken[sender.name].server.push_back(serverPerClick);
                std::fprintf(stderr, "  %-8s %8.0f clicks/s received, %8.0f steady, server %.2f us a click\n",
                             sender.name, round.received, round.steady, serverPerClick);
            } else {
                failed[sender.name] = round.problem;
                std::fprintf(stderr, "  %-8s %s\n", sender.name, qPrintable(round.problem));
            }
        }
    }
    main.setDelay(nullptr);
    for (const auto& [name, problem] : failed) {
        context.table.problem(QStringLiteral("clicks, %1: %2").arg(QString::fromStdString(name), problem));
    }

    // One sender against another: the rates' medians, and the ratio of each round's two rates.
    const auto line = [&](const char* mine, const QString& mineName, const char* peer,
                          const QString& peerName, std::vector<double> Taken::*which, const QString& what,
                          double target) {
        const bool complete = !failed.contains(mine) && !failed.contains(peer);
        const std::vector<double>& ours = taken[mine].*which;
        const std::vector<double>& theirs = taken[peer].*which;
        std::vector<double> ratios;
        for (std::size_t i = 0; complete && i < ours.size() && i < theirs.size(); ++i) {
            ratios.push_back(ours[i] / theirs[i]);
        }
        const Spread ratio = spreadOf(ratios);
        const QString rateText = QStringLiteral("/s");
        context.table.add({QStringLiteral("Clicks per second, %1, %2 clicks: %3 / %4")
                               .arg(what)
                               .arg(count)
                               .arg(mineName, peerName),
                           complete ? spreadText(spreadOf(ours), 0, rateText) : QStringLiteral("failed"),
                           complete ? peerName + QLatin1Char(' ') + spreadText(spreadOf(theirs), 0, rateText)
                                    : QStringLiteral("failed"),
                           complete ? spreadText(ratio, 2, QStringLiteral("x")) : QString(),
                           target > 0 ? QStringLiteral(">= %1x").arg(target) : QString(),
                           target > 0 ? yesNo(complete && ratio.median >= target) : QString()});
    };
    const QString received = QStringLiteral("received (start to last release)");
    const QString steady = QStringLiteral("steady (first to last click)");
    const QString real = QStringLiteral("the real window");
    const QString bareName = QStringLiteral("the limit on the bare server");
    const QString besideName = QStringLiteral("the limit beside Murivo");
    line("murivo", real, "bare", bareName, &Taken::received, received, 0.9);
    line("murivo", real, "bare", bareName, &Taken::steady, steady, 0);
    line("murivo", real, "beside", besideName, &Taken::received, received, 0);
    line("beside", besideName, "bare", bareName, &Taken::received, received, 0);
    line("murivo", real, "xdotool", QStringLiteral("xdotool"), &Taken::received, received, 10);
    line("murivo", real, "xdotool", QStringLiteral("xdotool"), &Taken::steady, steady, 0);
    line("murivo", real, "pynput", QStringLiteral("pynput"), &Taken::received, received, 0);
    const QString paced = QStringLiteral("the real window paced by the program");
    const QString answered = QStringLiteral("the limit waiting for the same answers");
    // The X server's own time for a click: what Murivo's presence and its run add to it.
    const auto serverLine = [&](const char* mine, const QString& mineName, const char* peer,
                                const QString& peerName) {
        const bool complete = !failed.contains(mine) && !failed.contains(peer);
        std::vector<double> ratios;
        for (std::size_t i = 0; complete && i < taken[mine].server.size() && i < taken[peer].server.size();
             ++i) {
            ratios.push_back(taken[mine].server[i] / taken[peer].server[i]);
        }
        context.table.add({QStringLiteral("X server's processor time per click (us), %1 clicks: %2 / %3")
                               .arg(count)
                               .arg(mineName, peerName),
                           complete ? spreadText(spreadOf(taken[mine].server), 1) : QStringLiteral("failed"),
                           complete
                               ? peerName + QLatin1Char(' ') + spreadText(spreadOf(taken[peer].server), 1)
                               : QStringLiteral("failed"),
                           complete ? spreadText(spreadOf(ratios), 2, QStringLiteral("x")) : QString(),
                           {},
                           {}});
    };
    const QString holdingName = QStringLiteral("the limit on the bare server holding Murivo's keys");
    line("holding", holdingName, "bare", bareName, &Taken::received, received, 0);
    serverLine("beside", besideName, "bare", bareName);
    serverLine("holding", holdingName, "bare", bareName);
    serverLine("murivo", real, "bare", bareName);
    line("paced", paced, "answered", answered, &Taken::received, received, 0.9);
    line("paced", paced, "answered", answered, &Taken::steady, steady, 0);
}

} // namespace murivo::bench
