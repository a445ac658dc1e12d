// Synthetic clicks into another client, every sender in turn in each round, received by one recording
// window.
#include "bench/Benchmarks.h"
#include "bench/Recorder.h"
#include "bench/Seams.h"
#include "bench/Surroundings.h"
#include "engine/DrawingRun.h"

#include <cstdio>
#include <functional>
#include <map>

namespace murivo::bench {

namespace {

// One way of sending the clicks: it sends them all and tells how they arrived.
struct Sender {
    // Also the key into taken and failed below, so the peer names passed to line must match it
    // letter for letter.
    const char* name;
    std::function<ClickRound(Recorder&, const std::vector<QPoint>&)> send;
};

// Murivo's own run over a picture with one pixel of the colour per point, no waits, no notifications,
// no event pumping: what is left is the scan and the pointer.
ClickRound murivoRun(platform::Pointer& pointer, Recorder& recorder, const std::vector<QPoint>& points,
                     const QRect& area) {
    const int width = area.width();
    // Rounded up, so that a partly filled last row still fits: 2,000 points at a width of 1500
    // give 3499 / 1500 = 2 rows.
    const int height = int((points.size() + std::size_t(width) - 1) / std::size_t(width));
    QImage picture(width, height, QImage::Format_RGB888);
    picture.fill(Qt::white);
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Pixel i stands for point i: at a width of 1500, i = 1501 goes to column 1 of row 1.
        picture.setPixel(int(i % std::size_t(width)), int(i / std::size_t(width)), red);
    }
    const FixedFields fields(picture, redIndex, area.left(), area.top());
    ZeroDelay delay;
    NullPump pump;
    NullNotifier notifier;
    RunState state;
    // A press and a release for each point. The count is set before the run starts, because the
    // first events can arrive while later clicks are still being sent.
    recorder.expect(2 * points.size());
    const Clock::time_point start = Clock::now();
    drawPicture(RunKind::Start, state, fields, RunSeam{pointer, delay, pump, notifier});
    return checkClicks(recorder, points, start, recorder.waitForAll(patience(points.size())));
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

// A good round adds one entry to both vectors, so an index means the same round for two senders as
// long as neither has failed.
struct Taken {
    std::vector<double> received, steady;
};

} // namespace

void clicks(Context& context) {
    const int count = context.options.clicks;
    const int rounds = context.options.rounds;
    // Lies inside the recorder's 1600 x 1000 window with a margin of 50 on each side: 50 + 1500 =
    // 1550 and 50 + 900 = 950.
    const QRect area(50, 50, 1500, 900);
    const std::vector<QPoint> points = clickPoints(count, area);
    QByteArray xdotoolInput;
    QByteArray pointLines;
    for (const QPoint& p : points) {
        xdotoolInput += "mousemove " + QByteArray::number(p.x()) + ' ' + QByteArray::number(p.y()) +
                        " click --delay 0 1\n";
        pointLines += QByteArray::number(p.x()) + ' ' + QByteArray::number(p.y()) + '\n';
    }
    const Program limit = builtProgram(MURIVO_XTEST_CLICKS, {});
    const Program xdotoolProgram = xdotool({QStringLiteral("-")});
    const Program pynput = pythonWithPynput(pynputScript);
    platform::Pointer& pointer = context.system.pointer();
    const std::vector<Sender> senders{
        {"murivo", [&](Recorder& r, const std::vector<QPoint>& p) { return murivoRun(pointer, r, p, area); }},
        {"limit",
         [&](Recorder& r, const std::vector<QPoint>& p) { return process(limit, pointLines, r, p); }},
        {"xdotool",
         [&](Recorder& r, const std::vector<QPoint>& p) {
             return process(xdotoolProgram, xdotoolInput, r, p);
         }},
        {"pynput",
         [&](Recorder& r, const std::vector<QPoint>& p) { return process(pynput, pointLines, r, p); }},
    };

    Recorder recorder(0, 0, 1600, 1000);
    std::map<std::string, Taken> taken;
    std::map<std::string, QString> failed;
    for (int r = 0; r < rounds; ++r) {
        std::fprintf(stderr, "clicks, round %d of %d (%d clicks each)\n", r + 1, rounds, count);
        for (const Sender& sender : senders) {
            const ClickRound round = sender.send(recorder, points);
            if (round.ok) {
                taken[sender.name].received.push_back(round.received);
                taken[sender.name].steady.push_back(round.steady);
                std::fprintf(stderr, "  %-8s %8.0f clicks/s received, %8.0f steady\n", sender.name,
                             round.received, round.steady);
            } else {
                // A later failure replaces an earlier one. The sender's good rounds stay in taken,
                // but one entry here is enough to turn its lines in the table to "failed".
                failed[sender.name] = round.problem;
                std::fprintf(stderr, "  %-8s %s\n", sender.name, qPrintable(round.problem));
            }
        }
    }
    for (const auto& [name, problem] : failed) {
        context.table.problem(QStringLiteral("clicks, %1: %2").arg(QString::fromStdString(name), problem));
    }

    // Murivo against each peer: the rates' medians, and the ratio of each round's two rates.
    const auto line = [&](const char* peer, const QString& peerName, std::vector<double> Taken::*which,
                          const QString& what, double target) {
        const bool complete = !failed.contains("murivo") && !failed.contains(peer);
        // The subscript makes an empty entry for a sender without a good round. The reference
        // stays valid when the next line adds another, since a std::map does not move its
        // elements.
        const std::vector<double>& mine = taken["murivo"].*which;
        const std::vector<double>& theirs = taken[peer].*which;
        std::vector<double> ratios;
        // After a failed round the two lists may have gaps in different places and index i would
        // pair different rounds, so no ratios are taken then.
        for (std::size_t i = 0; complete && i < mine.size() && i < theirs.size(); ++i) {
            ratios.push_back(mine[i] / theirs[i]);
        }
        // The median of the rounds' ratios, not the ratio of the medians: a slow spell of the
        // machine that hits both senders in one round largely cancels out.
        const Spread ratio = spreadOf(ratios);
        const QString rateText = QStringLiteral("/s");
        context.table.add({QStringLiteral("Clicks per second, %1, %2 clicks: Murivo / %3")
                               .arg(what)
                               .arg(count)
                               .arg(peerName),
                           complete ? spreadText(spreadOf(mine), 0, rateText) : QStringLiteral("failed"),
                           complete ? peerName + QLatin1Char(' ') + spreadText(spreadOf(theirs), 0, rateText)
                                    : QStringLiteral("failed"),
                           complete ? spreadText(ratio, 2, QStringLiteral("x")) : QString(),
                           target > 0 ? QStringLiteral(">= %1x").arg(target) : QString(),
                           target > 0 ? yesNo(complete && ratio.median >= target) : QString()});
    };
    const QString received = QStringLiteral("received (start to last release)");
    const QString steady = QStringLiteral("steady (first to last click)");
    const QString limitName = QStringLiteral("the limit");
    // The last argument is the least median ratio that passes: with 0.9, Murivo at 9,000 clicks
    // per second passes against a limit of 10,000.
    line("limit", limitName, &Taken::received, received, 0.9);
    line("limit", limitName, &Taken::steady, steady, 0.9);
    line("xdotool", QStringLiteral("xdotool"), &Taken::received, received, 10);
    // A target of 0 shows the figures without a target or a verdict.
    line("xdotool", QStringLiteral("xdotool"), &Taken::steady, steady, 0);
    line("pynput", QStringLiteral("pynput"), &Taken::received, received, 0);
    line("pynput", QStringLiteral("pynput"), &Taken::steady, steady, 0);
}

} // namespace murivo::bench
