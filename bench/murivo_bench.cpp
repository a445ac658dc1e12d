// What a run costs beyond its own random waits, measured side by side with the tools a user would
// otherwise script clicks with, all on one private X server in one process run.
//
//   murivo_bench [--clicks N] [--rounds R] [--only clicks,scan,rows,run] [--save FILE]
//
// Prints a Markdown table; --save writes it, with the machine it was taken on, to FILE as well.
#include "bench/Recorder.h"
#include "engine/DrawingRun.h"
#include "engine/QtEventPump.h"
#include "engine/SystemDelay.h"
#include "frm_Main/LabeledEdit.h"
#include "frm_Main/TrayIcon.h"
#include "frm_Main/frm_Main.h"
#include "picture/Picture.h"
#include "platform/System.h"
#include "platform/Timers.h"
#include "tests/support/XvfbServer.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSysInfo>
#include <QSystemTrayIcon>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <thread>

using namespace murivo;
using bench::Clock;

namespace {

// Converts to floating-point seconds, so fractions of a second survive when callers divide or
// scale the result.
double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Takes the values by copy, since sorting reorders them and the caller's list should keep its
// order. An even count averages the two middle values, so {4, 1, 3, 2} gives 2.5. An empty list
// gives 0 instead of reading past the end.
double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Fixes the locale to English so that the table looks the same whatever the user's settings:
// 12345.6 with 0 decimals becomes "12,346". The result is for display; the grouping comma means it
// should not be parsed back as a number.
QString number(double value, int decimals) {
    return QLocale(QLocale::English).toString(value, 'f', decimals);
}

// ---------------------------------------------------------------------------------------------------
// The seam around a run, where it is not the real one.

class ZeroDelay final : public Delay {
public:
    void reseed() override {}
    // A drawn wait of 0, together with an empty sleep, leaves the run's own work as what is timed.
    int draw() override { return 0; }
    void sleep(int /*ms*/) override {}
};

class NullNotifier final : public Notifier {
public:
    void notify(const QString& /*title*/, const QString& /*text*/, int /*ms*/) override {}
};

class NullPump final : public EventPump {
public:
    void processPendingEvents() override {}
};

// Injects nothing and only counts. The scan benchmark uses it to detect a run that clicked in a
// picture meant to hold no matching pixel, so one counter for all three calls is enough.
class CountingPointer final : public platform::Pointer {
public:
    void moveTo(int /*x*/, int /*y*/) override { ++m_calls; }
    void leftDown() override { ++m_calls; }
    void leftUp() override { ++m_calls; }
    // Not counted, because asking for the position moves and clicks nothing.
    platform::Point position() override { return {}; }
    long calls() const { return m_calls; }

private:
    long m_calls = 0;
};

// The system's delay, adding up what it draws and how long its sleeps really take.
class SummingDelay final : public Delay {
public:
    void reseed() override { m_inner.reseed(); }
    int draw() override {
        const int ms = m_inner.draw();
        // The sum is taken here, at the draw, while the real time is taken in sleep(). The two can
        // be compared as long as the run sleeps what it has drawn.
        m_drawnMs += ms;
        ++m_draws;
        return ms;
    }
    void sleep(int ms) override {
        const Clock::time_point start = Clock::now();
        m_inner.sleep(ms);
        // The inner sleep is called for any value, but a wait of 0 adds neither time nor a sleep
        // to the totals. Otherwise it would pull the average overshoot down.
        if (ms > 0) {
            m_slept += Clock::now() - start;
            ++m_sleeps;
        }
    }
    long drawnMs() const { return m_drawnMs; }
    Clock::duration slept() const { return m_slept; }
    long draws() const { return m_draws; }
    // How much longer than drawn a sleep lasted, on average.
    double overshootMicroseconds() const {
        // Both sums are brought to microseconds before subtracting. With 2,000 ms drawn over 100
        // sleeps that really took 2.01 s, this is (2,010,000 - 2,000,000) / 100 = 100 us late per
        // sleep. With no sleeps counted it returns 0 and avoids the division.
        return m_sleeps == 0 ? 0 : (seconds(m_slept) * 1e6 - double(m_drawnMs) * 1e3) / double(m_sleeps);
    }

private:
    SystemDelay m_inner;
    long m_drawnMs = 0;
    long m_draws = 0;
    long m_sleeps = 0;
    // The braces matter: a default-initialised duration holds an indeterminate count, and the sum
    // has to start at zero.
    Clock::duration m_slept{};
};

// The time spent in each part of the seam, to tell where a run's overhead goes.
class TimedSeam final : public platform::Pointer, public Notifier, public EventPump {
public:
    // Keeps references only, so the wrapped pointer, notifier and pump must outlive this object.
    // One instance can fill three places of a RunSeam, which brings the separate totals together
    // in one object.
    TimedSeam(platform::Pointer& pointer, Notifier& notifier, EventPump& pump)
        : m_pointer(pointer)
        , m_notifier(notifier)
        , m_pump(pump) {}
    void moveTo(int x, int y) override {
        timed(m_pointing, [&] { m_pointer.moveTo(x, y); });
    }
    void leftDown() override {
        timed(m_pointing, [&] { m_pointer.leftDown(); });
    }
    void leftUp() override {
        timed(m_pointing, [&] { m_pointer.leftUp(); });
    }
    // Passed through untimed, so any time spent here ends up in the remainder of the breakdown and
    // not under the pointer.
    platform::Point position() override { return m_pointer.position(); }
    void notify(const QString& title, const QString& text, int ms) override {
        timed(m_notifying, [&] { m_notifier.notify(title, text, ms); });
    }
    void processPendingEvents() override {
        timed(m_pumping, [&] { m_pump.processPendingEvents(); });
    }

    Clock::duration pointing() const { return m_pointing; }
    Clock::duration notifying() const { return m_notifying; }
    Clock::duration pumping() const { return m_pumping; }

private:
    // Adds the wall time of one call to the given total. The clock is read right around the call,
    // so the capture of arguments stays outside. If the call throws, nothing is added for it.
    template <class F> static void timed(Clock::duration& into, F&& f) {
        const Clock::time_point start = Clock::now();
        f();
        into += Clock::now() - start;
    }
    platform::Pointer& m_pointer;
    Notifier& m_notifier;
    EventPump& m_pump;
    Clock::duration m_pointing{};
    Clock::duration m_notifying{};
    Clock::duration m_pumping{};
};

class FixedFields final : public RunFields {
public:
    // The offsets are turned into text because RunFields hands out text, so the run does the same
    // conversion here as it does for any other source of fields.
    FixedFields(QImage picture, QString colour, int offsetX, int offsetY)
        : m_picture(std::move(picture))
        , m_colour(std::move(colour))
        , m_offsetX(QString::number(offsetX))
        , m_offsetY(QString::number(offsetY)) {}
    QString colourIndexText() const override { return m_colour; }
    QString offsetXText() const override { return m_offsetX; }
    QString offsetYText() const override { return m_offsetY; }
    // QImage shares its pixels until one side writes, so returning the member costs no copy of the
    // pixels, and a run that writes to its copy leaves this one unchanged for the next repeat.
    QImage makeWorkingCopy() const override { return m_picture; }

private:
    QImage m_picture;
    QString m_colour;
    QString m_offsetX;
    QString m_offsetY;
};

// The same colour in two notations: QRgb keeps red in bits 16 to 23, while the colour text counts
// it in the lowest byte, which makes pure red 255. Change both together, or the runs would look
// for a colour that the pictures do not contain.
constexpr QRgb red = qRgb(255, 0, 0);
const QString redIndex = QStringLiteral("255"); // 0x00BBGGRR

// ---------------------------------------------------------------------------------------------------
// The table.

struct Line {
    // The fields stand in the order of the table's columns and are filled by position in the
    // push_back calls below, so a new field has to go in at the same place there and in the
    // header. Cells without a figure stay empty.
    QString benchmark;
    QString murivo;
    QString other;
    QString ratio;
    QString target;
    QString met;
};

QString yesNo(bool met) {
    // The asterisks set a missed target in bold in the Markdown output.
    return met ? QStringLiteral("yes") : QStringLiteral("**no**");
}

// ---------------------------------------------------------------------------------------------------
// Click injection: N clicks at distinct points, as the recording window receives them.

struct ClickRound {
    // Starts out false, so a round that is given up early counts as failed unless evaluate() has
    // checked every click.
    bool ok = false;
    QString problem;
    double received = 0; // clicks per second, from the start of the sender to the last event received
    double steady = 0;   // clicks per second between the first and the last completed click
};

// Fills the area row by row, from left to right, so that each point occurs once. With the area at
// (50, 50) and 1500 wide, point 1501 lands at (51, 51). The count must not exceed width times
// height, or the points run out below the area.
std::vector<QPoint> clickPoints(int count, const QRect& area) {
    std::vector<QPoint> points;
    points.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        points.emplace_back(area.left() + i % area.width(), area.top() + i / area.width());
    }
    return points;
}

// Compares what the window received with what was sent, in order: events 2i and 2i + 1 must be the
// press and release of point i. One lost, swapped or misplaced event fails the whole round, so a
// sender cannot gain speed by dropping clicks. Needs at least one point.
ClickRound evaluate(const bench::Recorder& recorder, const std::vector<QPoint>& points,
                    Clock::time_point start, bool complete) {
    ClickRound round;
    const std::vector<bench::ReceivedEvent> events = recorder.received();
    // The count is checked first because the loop below indexes two events for each point.
    if (!complete || events.size() != 2 * points.size()) {
        round.problem =
            QStringLiteral("%1 of %2 button events received").arg(events.size()).arg(2 * points.size());
        return round;
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
        const test::ButtonEvent& down = events[2 * i].event;
        const test::ButtonEvent& up = events[2 * i + 1].event;
        const QPoint at = points[i];
        if (!down.press || up.press || down.button != 1 || up.button != 1 || down.x != at.x() ||
            down.y != at.y() || up.x != at.x() || up.y != at.y()) {
            round.problem = QStringLiteral("click %1 arrived as press %2 at %3,%4 / release %5 at %6,%7")
                                .arg(i)
                                .arg(down.button)
                                .arg(down.x)
                                .arg(down.y)
                                .arg(up.button)
                                .arg(up.x)
                                .arg(up.y);
            return round;
        }
    }
    // Measured from the first release (event 1) to the last one, which leaves out the sender's
    // start-up. That stretch covers one click fewer than were sent: 10,000 clicks with a span of 2
    // s give 9,999 / 2 = 4,999.5 clicks per second. A single click has no span and yields 0.
    const double span = seconds(events.back().at - events[1].at);
    round.ok = true;
    round.steady = span > 0 ? double(points.size() - 1) / span : 0;
    // Counts from before the sender started, so start-up is included and all the clicks are
    // divided by it.
    round.received = double(points.size()) / seconds(events.back().at - start);
    return round;
}

// A fixed 30 s plus 5 ms for each click, so 10,000 clicks may take up to 80 s. This limits how
// long a round with lost events can block; it does not affect the rates of a complete one.
std::chrono::milliseconds patience(std::size_t clicks) {
    return std::chrono::milliseconds(30000 + 5 * std::int64_t(clicks));
}

ClickRound murivoClicks(platform::Pointer& pointer, bench::Recorder& recorder,
                        const std::vector<QPoint>& points, const QRect& area) {
    // The same points as a picture: one red pixel for each, row by row, at the area's corner.
    const int width = area.width();
    // Rounds up, so a partly filled last row gets its place: 10,000 points at a width of 1500 need
    // (10,000 + 1,499) / 1,500 = 7 rows, where 6 would hold only 9,000.
    const int height = int((points.size() + std::size_t(width) - 1) / std::size_t(width));
    QImage picture(width, height, QImage::Format_RGB888);
    picture.fill(Qt::white);
    for (std::size_t i = 0; i < points.size(); ++i) {
        picture.setPixel(int(i % std::size_t(width)), int(i / std::size_t(width)), red);
    }
    // The area's corner becomes the offset, so pixel (0, 0) is clicked at the first point and each
    // other pixel at the point with the same index.
    const FixedFields fields(picture, redIndex, area.left(), area.top());
    ZeroDelay delay;
    NullPump pump;
    NullNotifier notifier;
    RunState state;
    // Tells the recorder how many events to wait for, a press and a release for each point. This
    // has to precede the run, whose events can arrive while it is still clicking.
    recorder.expect(2 * points.size());
    const Clock::time_point start = Clock::now();
    drawPicture(RunKind::Start, state, fields, RunSeam{pointer, delay, pump, notifier});
    // The wait is an argument of the call, so it has ended by the time evaluate() reads the
    // received events.
    return evaluate(recorder, points, start, recorder.waitForAll(patience(points.size())));
}

// Runs an outside tool that takes its clicks from standard input, and judges it by the same
// evaluate() as Murivo's own round. A tool that does not start, loses clicks or exits with an
// error gives a failed round with a reason, and the benchmark goes on.
ClickRound processClicks(const QString& program, const QStringList& arguments, const QByteArray& input,
                         bench::Recorder& recorder, const std::vector<QPoint>& points) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    recorder.expect(2 * points.size());
    // Read before the process starts, so the tool's loading time is part of its "received" rate.
    // The "steady" rate leaves it out.
    const Clock::time_point start = Clock::now();
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        ClickRound round;
        round.problem = program + QStringLiteral(" did not start: ") + process.errorString();
        return round;
    }
    process.write(input);
    // Closes the pipe once the buffered input is written. The Python script reads up to the end of
    // its input before it clicks, so without this it would wait forever.
    process.closeWriteChannel();
    // write() only fills a buffer, and no event loop is running here to empty it, so the bytes are
    // pushed out by hand. The state check ends the loop if the tool exits without reading
    // everything.
    while (process.bytesToWrite() > 0 && process.state() == QProcess::Running) {
        process.waitForBytesWritten(1000);
    }
    const bool complete = recorder.waitForAll(patience(points.size()));
    ClickRound round = evaluate(recorder, points, start, complete);
    // After a complete round the tool gets 30 s to exit by itself. After an incomplete one,
    // patience has already been spent on it, so it gets 1 s before it is killed and cannot click
    // into the next round.
    if (!process.waitForFinished(complete ? 30000 : 1000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    // Clicks that arrived correctly still do not count if the tool then crashed, was killed or
    // returned an error. The check on round.ok keeps an earlier, more telling reason from being
    // overwritten.
    if (round.ok && (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)) {
        round.ok = false;
        round.problem = program + QStringLiteral(" failed (exit code %1)").arg(process.exitCode());
    }
    return round;
}

// The list is read completely before the first click, so parsing the input falls into the start-up
// time and not between the clicks.
const char* const pynputScript = R"(import sys
from pynput.mouse import Button, Controller
points = [tuple(int(v) for v in line.split()) for line in sys.stdin]
mouse = Controller()
for x, y in points:
    mouse.position = (x, y)
    mouse.press(Button.left)
    mouse.release(Button.left)
)";

struct Rates {
    double received = 0;
    double steady = 0;
};

struct ClickFigures {
    // An empty value means that the sender has no valid figure, either because a round failed or
    // because the clicks were not measured. The table prints it as "failed".
    std::optional<Rates> murivo, xdotool, pynput;
    QStringList problems;
};

// Each round sends the same clicks by Murivo's run, xdotool and pynput in turn; medians over the rounds.
ClickFigures benchClicks(platform::Pointer& pointer, int count, int rounds) {
    // Lies within the 1600 x 1000 screen with a margin of 50 pixels on every side, and has room
    // for 1500 x 900 = 1,350,000 distinct points.
    const QRect area(50, 50, 1500, 900);
    const std::vector<QPoint> points = clickPoints(count, area);
    // Both inputs are built once, before any clock starts, so composing the text is not charged to
    // the tools.
    QByteArray xdotoolInput;
    QByteArray pynputInput;
    for (const QPoint& p : points) {
        xdotoolInput += "mousemove " + QByteArray::number(p.x()) + ' ' + QByteArray::number(p.y()) +
                        " click --delay 0 1\n";
        pynputInput += QByteArray::number(p.x()) + ' ' + QByteArray::number(p.y()) + '\n';
    }
    // Covers the whole screen and serves every round. Each sender calls expect() again before it
    // starts.
    bench::Recorder recorder(0, 0, 1600, 1000);
    struct Taken {
        std::vector<double> received, steady;
    } murivo, xdotool, pynput;
    ClickFigures figures;
    // Sorts a finished round into figures or problems. A failed round adds no rate, and medians()
    // below recognises the failure by the missing entry.
    const auto take = [&](const char* who, const ClickRound& round, Taken& into) {
        if (round.ok) {
            into.received.push_back(round.received);
            into.steady.push_back(round.steady);
            std::fprintf(stderr, "  %-8s %8.0f clicks/s received, %8.0f steady\n", who, round.received,
                         round.steady);
        } else {
            figures.problems << QStringLiteral("%1: %2").arg(QLatin1String(who), round.problem);
            std::fprintf(stderr, "  %-8s %s\n", who, qPrintable(round.problem));
        }
    };
    // The three senders take turns within a round, so a change in the machine's load during the
    // benchmark is spread over them and does not hit just one.
    for (int r = 0; r < rounds; ++r) {
        std::fprintf(stderr, "clicks, round %d of %d (%d clicks each)\n", r + 1, rounds, count);
        take("murivo", murivoClicks(pointer, recorder, points, area), murivo);
        take("xdotool",
             processClicks(QStringLiteral("xdotool"), {QStringLiteral("-")}, xdotoolInput, recorder, points),
             xdotool);
        take("pynput",
             processClicks(QStringLiteral("/usr/bin/python3"),
                           {QStringLiteral("-c"), QLatin1String(pynputScript)}, pynputInput, recorder,
                           points),
             pynput);
    }
    const auto medians = [&](const Taken& taken) -> std::optional<Rates> {
        if (taken.received.size() != std::size_t(rounds)) {
            return std::nullopt; // a round that lost clicks counts as a failure
        }
        return Rates{median(taken.received), median(taken.steady)};
    };
    figures.murivo = medians(murivo);
    figures.xdotool = medians(xdotool);
    figures.pynput = medians(pynput);
    return figures;
}

// ---------------------------------------------------------------------------------------------------
// Scan: a big picture without the chosen colour, with the notifier and the pump doing nothing.

QImage noisePicture(int width, int height, QRgb without) {
    // Fills a picture with random colours, none of which equals the given one, so a scan has to
    // look at every pixel and finds nothing to click.
    QImage picture(width, height, QImage::Format_RGB888);
    // The fixed seed yields the same noise each time, which keeps figures from different runs
    // comparable.
    std::mt19937_64 random(7);
    for (int y = 0; y < height; ++y) {
        // Fetched anew for each row because QImage may pad its rows, so the next row need not
        // follow directly after the last pixel.
        uchar* line = picture.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const std::uint64_t value = random();
            uchar* p = line + 3 * x;
            p[0] = uchar(value);
            p[1] = uchar(value >> 8);
            p[2] = uchar(value >> 16);
            // Flipping the lowest bit of green is enough to differ from the excluded colour: (255,
            // 0, 0) becomes (255, 1, 0).
            if (qRgb(p[0], p[1], p[2]) == without) {
                p[1] ^= 1;
            }
        }
    }
    return picture;
}

struct ScanFigures {
    double noise = 0; // ns per pixel
    double white = 0;
    double read = 0; // reading every byte once, for comparison
    // Set when a scan touched the pointer at all. That means a pixel matched, and both scan lines
    // then miss their target whatever their speed.
    bool clicked = false;
};

// Times complete runs over a picture without a match and divides the median by the number of
// pixels: 16 ms for 4000 x 4000 pixels is 1 ns per pixel. Building the fields and the seam is
// outside the clock.
double scanNanosecondsPerPixel(const QImage& picture, int repeats, bool& clicked) {
    const FixedFields fields(picture, redIndex, 0, 0);
    ZeroDelay delay;
    NullPump pump;
    NullNotifier notifier;
    CountingPointer pointer;
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        // A fresh state for each repeat, so that nothing carries over from the run before.
        RunState state;
        const Clock::time_point start = Clock::now();
        drawPicture(RunKind::Start, state, fields, RunSeam{pointer, delay, pump, notifier});
        times.push_back(seconds(Clock::now() - start));
    }
    // Combined with the earlier value, so a click in the first picture is not forgotten when the
    // second one passes.
    clicked = clicked || pointer.calls() != 0;
    return median(times) * 1e9 / (double(picture.width()) * double(picture.height()));
}

// Gives the scan something to be compared with: how long it takes just to load the picture's
// bytes. Assumes 3 bytes per pixel, as in Format_RGB888.
double readNanosecondsPerPixel(const QImage& picture, int repeats) {
    std::vector<double> times;
    // Writing to a volatile variable forces the sum to be computed. Without it the compiler could
    // drop the whole loop as unused and the time would be close to nothing.
    volatile std::uint64_t sink = 0;
    for (int i = 0; i < repeats; ++i) {
        const Clock::time_point start = Clock::now();
        std::uint64_t sum = 0;
        for (int y = 0; y < picture.height(); ++y) {
            const uchar* line = picture.constScanLine(y);
            // Counted from the width and not from the row's stride, so padding at the end of a row
            // is not read.
            const std::size_t bytes = std::size_t(picture.width()) * 3;
            std::size_t j = 0;
            for (; j + 8 <= bytes; j += 8) {
                std::uint64_t word;
                // A copy of 8 bytes is valid at any alignment, and compilers turn it into a single
                // load.
                std::memcpy(&word, line + j, 8);
                sum ^= word;
            }
            // Picks up what is left after the 8-byte steps. A row of 4000 pixels has 12,000 bytes,
            // which is 1,500 whole words and no rest; a row of 3 pixels has 9 bytes, one word and
            // one single byte.
            for (; j < bytes; ++j) {
                sum ^= line[j];
            }
        }
        sink = sink + sum;
        times.push_back(seconds(Clock::now() - start));
    }
    return median(times) * 1e9 / (double(picture.width()) * double(picture.height()));
}

ScanFigures benchScan() {
    std::fprintf(stderr, "scan of 4000 x 4000 pixels\n");
    constexpr int side = 4000;
    constexpr int repeats = 7;
    ScanFigures figures;
    {
        // The block frees the noise picture, 48 MB of pixels, before the white one is made, so the
        // two are not held at the same time.
        const QImage noise = noisePicture(side, side, red);
        figures.noise = scanNanosecondsPerPixel(noise, repeats, figures.clicked);
        figures.read = readNanosecondsPerPixel(noise, repeats);
    }
    QImage white(side, side, QImage::Format_RGB888);
    white.fill(Qt::white); // every pixel shares red's first byte
    figures.white = scanNanosecondsPerPixel(white, repeats, figures.clicked);
    return figures;
}

// ---------------------------------------------------------------------------------------------------
// Per row: the progress notification and the event pump, in the main window's own setting.

void processEventsFor(std::chrono::milliseconds time) {
    const Clock::time_point end = Clock::now() + time;
    while (Clock::now() < end) {
        // Returns as soon as no event is pending, and the 10 ms is only an upper limit, so the
        // short sleep after it keeps the loop from using a whole core.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

// Polls the condition while events are processed, which is needed for conditions that change only
// through events, such as the icon being docked. The condition is tested before the deadline, so
// one that holds at the start succeeds at once. The timeout can be overrun by one pass.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const Clock::time_point end = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() > end) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

struct RowFigures {
    bool tray = false;   // the icon sat in a tray
    double notify = 0;   // us per row: the notification alone
    double pump = 0;     // us per row: the event pump right after it
    double idlePump = 0; // us per row: the event pump with no notification before it
    double wholeRow = 0; // us per row of a real run over a picture one pixel wide
    double painted = 0;  // us per row, notification and pump, rows 20 ms apart: each one is painted
};

// Measures the same per-row work in several settings: back to back, spaced out, without a
// notification and within a real run. It makes its own main window, so a call with a tray and one
// without do not share a tray icon.
RowFigures benchRows(platform::System& system, bool withTray) {
    std::fprintf(stderr, "rows, %s\n", withTray ? "with a tray host" : "no tray");
    RowFigures figures;
    TMain main(system);
    main.show();
    if (withTray) {
        // A tray being present is not enough; the icon must also have a valid place in it. If that
        // takes more than 10 s, the measurement goes on with tray left false, and main() marks the
        // lines accordingly.
        figures.tray = waitUntil(
            [&] {
                return main.JvTrayIcon1->trayAvailable() && main.JvTrayIcon1->icon()->geometry().isValid();
            },
            std::chrono::milliseconds(10000));
    }
    processEventsFor(std::chrono::milliseconds(300));
    constexpr int rows = 2000;
    // The texts count from 0, so the last row reads "1999/1999".
    const QString last = QString::number(rows - 1);
    QtEventPump pump;
    // As a run does it: the notification, then the pump, once per row.
    for (int round = 0; round < 2; ++round) { // the first round warms up
        Clock::duration notifying{};
        Clock::duration pumping{};
        for (int row = 0; row < rows; ++row) {
            // Three readings of the clock split each row into two adjoining stretches, and the
            // middle one ends the notification and begins the pump.
            const Clock::time_point a = Clock::now();
            main.JvTrayIcon1->notify(QStringLiteral("Progress"),
                                     QString::number(row) + QLatin1Char('/') + last, 100);
            const Clock::time_point b = Clock::now();
            pump.processPendingEvents();
            const Clock::time_point c = Clock::now();
            notifying += b - a;
            pumping += c - b;
        }
        // Overwritten by the second round, which is how the warm-up round drops out. A total of
        // 0.05 s over 2,000 rows gives 25 us per row.
        figures.notify = seconds(notifying) * 1e6 / rows;
        figures.pump = seconds(pumping) * 1e6 / rows;
    }
    {
        // Rows that take longer than a refresh of the screen, as rows with clicks do: each text is
        // painted, and the program comes to it after a sleep.
        constexpr int slowRows = 100;
        Clock::duration spent{};
        for (int row = 0; row < slowRows; ++row) {
            // The pause comes before the clock is read, so only the work after it is counted.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const Clock::time_point start = Clock::now();
            main.JvTrayIcon1->notify(QStringLiteral("Progress"),
                                     QString::number(row) + QLatin1Char('/') + last, 100);
            pump.processPendingEvents();
            spent += Clock::now() - start;
        }
        figures.painted = seconds(spent) * 1e6 / slowRows;
    }
    processEventsFor(std::chrono::milliseconds(300)); // the balloon expires
    {
        // Has to follow the wait above: while the balloon is still up, the pump could have work
        // that belongs to the notifications.
        const Clock::time_point start = Clock::now();
        for (int row = 0; row < rows; ++row) {
            pump.processPendingEvents();
        }
        figures.idlePump = seconds(Clock::now() - start) * 1e6 / rows;
    }
    // The whole thing: the main window's own run over a white picture one pixel wide.
    QImage picture(1, rows, QImage::Format_RGB888);
    // White holds no red pixel, so the run clicks nothing and what remains is the cost of 2,000
    // nearly empty rows.
    picture.fill(Qt::white);
    main.setLoadedPicture(Picture(PictureKind::Bitmap, picture));
    main.Edit1->setText(redIndex);
    ZeroDelay delay;
    // The window is given a pointer to a local object. It must be taken back before this function
    // ends, because the delay is declared after the window and is therefore destroyed first.
    main.setDelay(&delay);
    std::vector<double> times;
    for (int i = 0; i < 3; ++i) {
        const Clock::time_point start = Clock::now();
        main.StartDrawing();
        times.push_back(seconds(Clock::now() - start) * 1e6 / rows);
    }
    figures.wholeRow = median(times);
    main.setDelay(nullptr);
    return figures;
}

// ---------------------------------------------------------------------------------------------------
// A whole run: 2,000 clicks with the real random waits, against the sum of the waits drawn.

struct RunFigures {
    // True until a round fails, the opposite of ClickRound. The other figures are filled in even
    // then, so look at this one first.
    bool ok = true;
    QString problem;
    double ratio = 0;     // median over the rounds
    double wall = 0;      // s, of the median round
    double drawn = 0;     // s, of the median round
    double overshoot = 0; // us per sleep, of the median round
};

// Where a run's time beyond its waits goes, in us per click, from a run through a timed seam.
struct RunBreakdown {
    // Wall time over the waits drawn, for this one run. The four figures below add up to the time
    // beyond the waits, since rest is computed as the remainder.
    double ratio = 0;
    double lateness = 0; // sleeps beyond what was drawn
    double pointer = 0;  // moves and clicks
    double rows = 0;     // notifications and event pumps
    double rest = 0;     // scan, fields, the random numbers
};

struct WholeRun {
    QImage picture;
    QRect area; // where the clicks land
    std::vector<QPoint> points;
};

// Builds the picture together with the list of clicks it should produce, so the recorder can check
// a run against it.
WholeRun wholeRunPicture() {
    constexpr int clicks = 2000;
    WholeRun run;
    run.area = QRect(10, 300, 400, 200);
    std::mt19937 random(11);
    // The set drops a position that is drawn twice, so the loop runs until there are 2,000
    // different ones. It also keeps them sorted by row and then column, which is the order
    // evaluate() needs the points in.
    std::set<std::pair<int, int>> chosen; // (row, column), distinct
    while (int(chosen.size()) < clicks) {
        chosen.emplace(int(random() % unsigned(run.area.height())),
                       int(random() % unsigned(run.area.width())));
    }
    run.picture = QImage(run.area.size(), QImage::Format_RGB888);
    run.picture.fill(Qt::white);
    for (const auto& [row, column] : chosen) { // row-major, as the run clicks them
        run.picture.setPixel(column, row, red);
        // A pixel is clicked at its position plus the area's corner, and the callers pass that
        // same corner as the run's offset. Pixel (5, 2) is expected at (15, 302).
        run.points.emplace_back(run.area.left() + column, run.area.top() + row);
    }
    return run;
}

// The main window's own run (its tray icon, its event pump, the real pointer) over a picture with
// 2,000 pixels of the colour, with the system's delay, against the sum of the waits it drew.
RunFigures benchWholeRun(TMain& main, bench::Recorder& recorder, const WholeRun& run, int rounds) {
    main.setLoadedPicture(Picture(PictureKind::Bitmap, run.picture));
    main.Edit1->setText(redIndex);
    main.off_X->setText(QString::number(run.area.left()));
    main.off_Y->setText(QString::number(run.area.top()));
    struct Round {
        double ratio, wall, drawn, overshoot;
    };
    std::vector<Round> done;
    RunFigures figures;
    for (int r = 0; r < rounds; ++r) {
        // New for each round, so its sums cover that round alone.
        SummingDelay delay;
        main.setDelay(&delay);
        recorder.expect(2 * run.points.size());
        const Clock::time_point start = Clock::now();
        main.StartDrawing();
        // Taken as soon as the run returns, before the wait for the recorder, so late delivery of
        // the events does not count as the run's time.
        const double wall = seconds(Clock::now() - start);
        // Must happen before the round ends, because the delay object goes out of scope there.
        main.setDelay(nullptr);
        const ClickRound received =
            evaluate(recorder, run.points, start, recorder.waitForAll(patience(run.points.size())));
        // A round is valid only if every click arrived and exactly one wait was drawn for each.
        // With another number of waits, the ratio below would compare the run with the wrong sum.
        if (!received.ok || delay.draws() != long(run.points.size())) {
            figures.ok = false;
            figures.problem =
                received.ok ? QStringLiteral("%1 waits drawn").arg(delay.draws()) : received.problem;
        }
        const double drawn = double(delay.drawnMs()) / 1e3;
        // A failed round is stored as well, which keeps the list from being empty. The failure
        // itself is carried by figures.ok.
        done.push_back({wall / drawn, wall, drawn, delay.overshootMicroseconds()});
        std::fprintf(stderr, "  round %d: %.4f (%.3f s / %.3f s)\n", r + 1, wall / drawn, wall, drawn);
    }
    // Whole rounds are sorted, not single values, so wall time, waits and overshoot in the table
    // all come from the same run. For an even number of rounds the upper of the two middle ones is
    // taken: of 4, the one at index 2.
    std::sort(done.begin(), done.end(), [](const Round& a, const Round& b) { return a.ratio < b.ratio; });
    const Round& middle = done[done.size() / 2];
    figures.ratio = middle.ratio;
    figures.wall = middle.wall;
    figures.drawn = middle.drawn;
    figures.overshoot = middle.overshoot;
    return figures;
}

// The same run through a seam that times each part, with the main window's tray icon.
RunBreakdown breakDownWholeRun(platform::System& system, TMain& main, bench::Recorder& recorder,
                               const WholeRun& run) {
    // Calls drawPicture() directly with fields of its own, because a seam has to be passed in
    // here. The window contributes only its tray icon.
    const FixedFields fields(run.picture, redIndex, run.area.left(), run.area.top());
    QtEventPump pump;
    TimedSeam timed(system.pointer(), *main.JvTrayIcon1, pump);
    SummingDelay delay;
    RunState state;
    recorder.expect(2 * run.points.size());
    const Clock::time_point start = Clock::now();
    // The one timing object stands for pointer, pump and notifier at once. The delay is wrapped
    // separately and keeps its own sums.
    drawPicture(RunKind::Start, state, fields, RunSeam{timed, delay, timed, timed});
    const double wall = seconds(Clock::now() - start);
    recorder.waitForAll(patience(run.points.size()));
    // Turns seconds for the run into microseconds per click: with 2,000 clicks, each second is 500
    // us per click.
    const double perClick = 1e6 / double(run.points.size());
    RunBreakdown parts;
    parts.ratio = wall / (double(delay.drawnMs()) / 1e3);
    parts.lateness = (seconds(delay.slept()) - double(delay.drawnMs()) / 1e3) * perClick;
    parts.pointer = seconds(timed.pointing()) * perClick;
    parts.rows = seconds(timed.notifying() + timed.pumping()) * perClick;
    // What is left after the waits and the measured parts. Take a run of 20.2 s with 20 s drawn
    // and 20.1 s slept: 10,100 us per click, less 10,000 drawn and 50 late, leaves 50. If the
    // pointer took 20 and the rows 10, the rest is 20.
    parts.rest = wall * perClick - double(delay.drawnMs()) * 1e3 / double(run.points.size()) -
                 parts.lateness - parts.pointer - parts.rows;
    return parts;
}

// ---------------------------------------------------------------------------------------------------
// The tray host: trayer on the private server, as a desktop panel with an XEmbed tray.

class TrayHost {
public:
    // Starts trayer and blocks until it has taken over as the screen's tray, or until a time limit
    // passes. The caller has to ask ready(), as a failure throws nothing.
    TrayHost() {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(QStringLiteral("trayer"),
                        {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                         QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                         QStringLiteral("--height"), QStringLiteral("24")});
        if (!m_process.waitForStarted(10000)) {
            return;
        }
        test::XClient client;
        // The selection that a tray owns for screen 0 under the XEmbed tray protocol. Its having
        // an owner shows that icons can dock, which a started process alone does not.
        const char name[] = "_NET_SYSTEM_TRAY_S0";
        xcb_connection_t* c = client.connection();
        // The 0 asks the server to create the atom if it does not exist yet, since trayer may not
        // have got that far. The length leaves out the string's terminating zero.
        auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof(name) - 1, name), nullptr);
        const xcb_atom_t selection = atom != nullptr ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
        // XCB replies are allocated with malloc and belong to the caller; free() accepts the null
        // of a failed request.
        std::free(atom);
        // Asks the server again on each pass, because ownership appears at some moment after the
        // process has started.
        m_ready = waitUntil(
            [&] {
                auto* owner =
                    xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
                const bool owned = owner != nullptr && owner->owner != XCB_NONE;
                std::free(owner);
                return owned;
            },
            std::chrono::milliseconds(10000));
    }
    ~TrayHost() {
        if (m_process.state() != QProcess::NotRunning) {
            // Asks trayer to quit and kills it only if it is still there after 5 s. Waiting for
            // the end keeps the QProcess member from being destroyed with a running child.
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }
    TrayHost(const TrayHost&) = delete;
    TrayHost& operator=(const TrayHost&) = delete;
    bool ready() const { return m_ready; }

private:
    QProcess m_process;
    bool m_ready = false;
};

// ---------------------------------------------------------------------------------------------------
// The machine.

QString firstLineOf(const QString& path, const QByteArray& key = {}) {
    // Returns the first line, or with a key the text after the colon of the first line that begins
    // with it: "model name : X" gives "X". An unreadable file or a key that is not found gives
    // "?", so the description is still printed on a machine without that file.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("?");
    }
    // Files under /proc have no size, so they are read whole.
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (key.isEmpty()) {
            return QString::fromUtf8(line);
        }
        if (line.startsWith(key)) {
            return QString::fromUtf8(line.mid(line.indexOf(':') + 1).trimmed());
        }
    }
    return QStringLiteral("?");
}

QString commandOutput(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Also false when the program could not be started, so a missing command gives "?" too. A
    // command that runs but fails returns its error text, because both output channels are merged.
    if (!process.waitForFinished(10000)) {
        return QStringLiteral("?");
    }
    return QString::fromUtf8(process.readAll()).trimmed();
}

QString machine(int clicks) {
    QString text;
    QTextStream out(&text);
    out << "- CPU: " << firstLineOf(QStringLiteral("/proc/cpuinfo"), "model name") << ", "
        << std::thread::hardware_concurrency() << " logical cores\n";
    out << "- System: Debian " << firstLineOf(QStringLiteral("/etc/debian_version")) << ", Linux "
        << QSysInfo::kernelVersion() << "\n";
    out << "- X server: Xvfb "
        << commandOutput(QStringLiteral("dpkg-query"), {"-W", "-f", "${Version}", "xvfb"})
        << " (private, 1600 x 1000 x 24), Qt " << qVersion() << "\n";
    out << "- Peers: xdotool "
        << commandOutput(QStringLiteral("dpkg-query"), {"-W", "-f", "${Version}", "xdotool"})
        << ", python3-pynput "
        << commandOutput(QStringLiteral("dpkg-query"), {"-W", "-f", "${Version}", "python3-pynput"})
        << ", trayer " << commandOutput(QStringLiteral("dpkg-query"), {"-W", "-f", "${Version}", "trayer"})
        << "\n";
    out << "- Clicks per tool and round: " << clicks << "\n";
    // Keeps the first three fields, the averages, and drops the process figures behind them: "0.10
    // 0.20 0.30 1/234 5678" becomes "0.10 0.20 0.30".
    out << "- Load average (1, 5, 15 min) when the table was printed: "
        << firstLineOf(QStringLiteral("/proc/loadavg")).section(QLatin1Char(' '), 0, 2) << "\n";
    return text;
}

// Fixed text that repeats sizes and counts from the functions above, such as 4000 x 4000 pixels
// and 2,000 rows. Whoever changes a constant there has to change it here as well.
const char* const whatIsMeasured = R"(What each line measures:

- Clicks: each round sends the same clicks, at distinct points, to a window of another X client that
  records every press and release; each is checked for count, order, button and position. Murivo is
  its own run over a picture with one pixel of the colour per point, the delay set to 0 through the
  run's seam, the X11 pointer on Qt's connection, no notifications and no event pumping. xdotool is one
  process reading `mousemove X Y click --delay 0 1` lines on stdin; pynput is one python3 process
  (Debian's python3-pynput) moving, pressing and releasing. "received" counts from the start of the
  sender (the process start for xdotool and pynput) to the last release received; "steady" from the
  first to the last release.
- Scan: a run over a 4000 x 4000 24-bit picture that holds no pixel of the colour, with a notifier and
  an event pump that do nothing. "Reading every byte" is a loop that only reads the picture once.
- Per row: the main window's tray icon (`TrayIcon::notify`) and `QCoreApplication::processEvents`,
  once per row as a run does it, 2,000 rows back to back; "main window's run" is `TMain::StartDrawing`
  over a white picture one pixel wide and 2,000 rows high. "rows 20 ms apart" are rows as long as those
  with clicks: each text is painted, after a sleep, and Qt's shared-memory backing store waits for
  the X server once before it paints a region it has just sent.
- Whole run: `TMain::StartDrawing` over a 400 x 200 picture with 2,000 pixels of the colour in 200
  rows, trayer on the server, the system's delay wrapped to add up the waits it draws, every click
  checked by a recording window. The breakdown is one more run of the same picture through a seam that
  times the pointer, the notifications and the pump.
)";

} // namespace

int main(int argc, char** argv) {
    int clicks = 10000;
    int rounds = 3;
    QString save;
    QStringList only{QStringLiteral("clicks"), QStringLiteral("scan"), QStringLiteral("rows"),
                     QStringLiteral("run")};
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        // An option counts only if a value follows it. As the last argument it falls through to
        // the usage message, and ++i skips the value so that it is not read as an option.
        if (arg == "--clicks" && i + 1 < argc) {
            // At least 2, because the steady rate needs a stretch of time between two clicks. Text
            // that is not a number becomes 0 in atoi and so also ends up as 2.
            clicks = std::max(2, std::atoi(argv[++i]));
        } else if (arg == "--rounds" && i + 1 < argc) {
            // At least 1, since the whole run picks its middle round from a list that must not be
            // empty.
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--only" && i + 1 < argc) {
            only = QString::fromLocal8Bit(argv[++i]).split(QLatin1Char(','));
        } else if (arg == "--save" && i + 1 < argc) {
            save = QString::fromLocal8Bit(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: murivo_bench [--clicks N] [--rounds R] [--only "
                                 "clicks,scan,rows,run] [--save FILE]\n");
            return 2;
        }
    }

    // Has to run before QApplication is created, which connects to the display in its constructor.
    // Being declared first, it is also destroyed last, after the application and the system have
    // let go of it.
    test::XvfbServer xvfb(1600, 1000);
    if (!xvfb.running()) {
        std::fprintf(stderr, "cannot start Xvfb: %s\n", qPrintable(xvfb.error()));
        return 1;
    }
    // Read when QApplication is constructed, so it has no effect if set later.
    qputenv("QT_QPA_PLATFORM", "xcb");
    // No session bus: the tray icon is an XEmbed one, in trayer or nowhere.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Murivo"));
    // The benchmarks open and destroy main windows one after another, and the end of one must not
    // ask the application to quit.
    QApplication::setQuitOnLastWindowClosed(false);
    std::unique_ptr<platform::System> system = platform::connectToDesktop();

    std::vector<Line> table;

    // Clicks: as fast as each sender can, with the sleeps' precision irrelevant.
    ClickFigures click;
    if (only.contains(QStringLiteral("clicks"))) {
        click = benchClicks(system->pointer(), clicks, rounds);
    }
    // Takes a pointer to a member, so the same lambda prints either rate. An empty optional prints
    // as "failed".
    const auto rate = [](const std::optional<Rates>& rates, double Rates::*which) {
        return rates ? number((*rates).*which, 0) + QStringLiteral("/s") : QStringLiteral("failed");
    };
    // Adds one line comparing Murivo with another tool. A target of 0 means that there is none,
    // and leaves both the target and the verdict blank. To meet a target, both sides need valid
    // figures and no sender may have reported a problem, not even one that this line does not
    // mention.
    const auto peer = [&](const char* who, const std::optional<Rates>& other, double Rates::*which,
                          const QString& what, double target) {
        const bool both = click.murivo && other;
        const double ratio = both ? (*click.murivo).*which / (*other).*which : 0;
        table.push_back(
            {QStringLiteral("Clicks per second, %1, %2 clicks, vs %3")
                 .arg(what)
                 .arg(clicks)
                 .arg(QLatin1String(who)),
             rate(click.murivo, which), QStringLiteral("%1 %2").arg(QLatin1String(who), rate(other, which)),
             both ? number(ratio, 1) + QStringLiteral("x") : QString(),
             target > 0 ? QStringLiteral(">= %1x").arg(target) : QString(),
             target > 0 ? yesNo(both && ratio >= target && click.problems.isEmpty()) : QString()});
    };
    if (only.contains(QStringLiteral("clicks"))) {
        const QString received = QStringLiteral("received (start to last release)");
        const QString steady = QStringLiteral("steady (first to last click)");
        // The only click line with a target: Murivo has to reach at least 10 times xdotool's rate,
        // with the start-up of xdotool counted in.
        peer("xdotool", click.xdotool, &Rates::received, received, 10);
        peer("pynput", click.pynput, &Rates::received, received, 0);
        peer("xdotool", click.xdotool, &Rates::steady, steady, 0);
        peer("pynput", click.pynput, &Rates::steady, steady, 0);
    }

    if (only.contains(QStringLiteral("scan"))) {
        const ScanFigures scan = benchScan();
        // The target is 2 ns per pixel for the scan itself. The ratio to plain reading is shown
        // beside it but does not decide the verdict, while a click during either scan does.
        table.push_back({QStringLiteral("Scan 4000 x 4000, noise without the colour (ns/pixel)"),
                         number(scan.noise, 3),
                         QStringLiteral("reading every byte: %1").arg(number(scan.read, 3)),
                         number(scan.noise / scan.read, 2) + QStringLiteral("x"), QStringLiteral("< 2"),
                         yesNo(scan.noise < 2 && !scan.clicked)});
        table.push_back({QStringLiteral("Scan 4000 x 4000, white, colour pure red (ns/pixel)"),
                         number(scan.white, 3),
                         QStringLiteral("reading every byte: %1").arg(number(scan.read, 3)),
                         number(scan.white / scan.read, 2) + QStringLiteral("x"), QStringLiteral("< 2"),
                         yesNo(scan.white < 2 && !scan.clicked)});
    }

    const auto rowLines = [&](const RowFigures& rows, const QString& where) {
        table.push_back({QStringLiteral("Per row, %1: progress notification (us)").arg(where),
                         number(rows.notify, 1), QString(), QString(), QString(), QString()});
        table.push_back({QStringLiteral("Per row, %1: event pump after it (us)").arg(where),
                         number(rows.pump, 1), QStringLiteral("pump alone: %1").arg(number(rows.idlePump, 1)),
                         QString(), QString(), QString()});
        // The limit applies to the sum, because a row pays for both. The two lines above show the
        // parts without a verdict.
        table.push_back({QStringLiteral("Per row, %1: notification + pump (us)").arg(where),
                         number(rows.notify + rows.pump, 1), QString(), QString(), QStringLiteral("< 100"),
                         yesNo(rows.notify + rows.pump < 100)});
        table.push_back(
            {QStringLiteral("Per row, %1: main window's run, picture 1 pixel wide (us)").arg(where),
             number(rows.wholeRow, 1), QString(), QString(), QStringLiteral("< 100"),
             yesNo(rows.wholeRow < 100)});
        table.push_back(
            {QStringLiteral("Per row, %1: notification + pump, rows 20 ms apart, each painted (us)")
                 .arg(where),
             number(rows.painted, 1), QString(), QString(), QString(), QString()});
    };
    // A ratio below 1.02 means that a run with 20 s of waits may take less than 20.4 s. A failed
    // run prints its reason in place of the ratio and misses the target.
    const auto runLine = [&](const RunFigures& run, const QString& what) {
        table.push_back({QStringLiteral("Whole run, 2,000 clicks, %1: wall / waits drawn (median of %2)")
                             .arg(what)
                             .arg(rounds),
                         run.ok ? number(run.ratio, 4) : QStringLiteral("failed: ") + run.problem,
                         QStringLiteral("%1 s / %2 s; sleeps %3 us late")
                             .arg(number(run.wall, 3), number(run.drawn, 3), number(run.overshoot, 1)),
                         QString(), QStringLiteral("< 1.02"), yesNo(run.ok && run.ratio < 1.02)});
    };

    if (only.contains(QStringLiteral("rows"))) {
        // Must come before trayer is started below, or the icon would find a tray and these lines
        // would not show the case without one.
        rowLines(benchRows(*system, false), QStringLiteral("no tray"));
    }
    if (only.contains(QStringLiteral("rows")) || only.contains(QStringLiteral("run"))) {
        // One tray host serves both sections and lives until the end of this block. If it is not
        // ready, the measurements still run.
        TrayHost trayer;
        if (!trayer.ready()) {
            std::fprintf(stderr, "trayer did not start; is it installed?\n");
        }
        if (only.contains(QStringLiteral("rows"))) {
            const RowFigures trayRows = benchRows(*system, true);
            rowLines(trayRows,
                     trayRows.tray ? QStringLiteral("trayer") : QStringLiteral("trayer (icon not docked!)"));
        }
        if (only.contains(QStringLiteral("run"))) {
            const WholeRun run = wholeRunPicture();
            TMain main(*system);
            main.show();
            waitUntil([&] { return main.JvTrayIcon1->trayAvailable(); }, std::chrono::milliseconds(10000));
            processEventsFor(std::chrono::milliseconds(300));
            // Covers exactly the area that the clicks of this run fall into.
            bench::Recorder recorder(run.area.left(), run.area.top(), run.area.width(), run.area.height());
            std::fprintf(stderr, "whole run, trayer, default timer slack\n");
            // The run with the default timer slack has to come first, since nothing here takes the
            // request for precise sleeps back.
            runLine(benchWholeRun(main, recorder, run, rounds),
                    QStringLiteral("trayer, default timer slack"));
            platform::requestPreciseSleeps(); // as the application does at start-up
            std::fprintf(stderr, "whole run, trayer, precise sleeps\n");
            runLine(benchWholeRun(main, recorder, run, rounds),
                    QStringLiteral("trayer, precise sleeps (as the application runs)"));
            std::fprintf(stderr, "whole run through a timed seam\n");
            // Runs after the request for precise sleeps, so its late sleeps belong with the second
            // of the two lines above and not with the first.
            const RunBreakdown parts = breakDownWholeRun(*system, main, recorder, run);
            table.push_back({QStringLiteral("Whole run, where the time beyond the waits goes (us per click)"),
                             QStringLiteral("pointer %1, rows %2, late sleeps %3, rest %4")
                                 .arg(number(parts.pointer, 1), number(parts.rows, 1),
                                      number(parts.lateness, 1), number(parts.rest, 1)),
                             QStringLiteral("ratio of this run: %1").arg(number(parts.ratio, 4)), QString(),
                             QString(), QString()});
        }
    }

    QString text;
    QTextStream out(&text);
    out << "| Benchmark | Murivo | Peer or limit | Ratio | Target | Met |\n|---|---|---|---|---|---|\n";
    for (const Line& line : table) {
        out << "| " << line.benchmark << " | " << line.murivo << " | " << line.other << " | " << line.ratio
            << " | " << line.target << " | " << line.met << " |\n";
    }

    // Written below the table, where the full reason for each failed round has room; the table
    // itself says only "failed".
    for (const QString& problem : click.problems) {
        out << "\nProblem: " << problem << "\n";
    }
    out.flush();
    // Called after the benchmarks, so the load average in it includes the load they caused.
    const QString about = machine(clicks);
    // Results go to standard output and progress to standard error, so the table can be redirected
    // by itself.
    std::printf("%s\n%s", qPrintable(text), qPrintable(about));
    if (!save.isEmpty()) {
        QFile file(save);
        // The table has been printed by now, so a file that cannot be opened costs the exit code
        // but not the results.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(save));
            return 1;
        }
        QTextStream results(&file);
        results << "# Benchmark results\n\nTaken by `bench/run.sh` in one run on one private X server.\n\n"
                << text << "\nMachine:\n\n"
                << about << "\n"
                << QLatin1String(whatIsMeasured);
    }
    // A missed target or a failed round does not change the exit code; it shows only in the table
    // and the problems below it.
    return 0;
}
