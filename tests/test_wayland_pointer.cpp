// The wlroots virtual pointer against a real compositor: sway on its headless backend, with a fullscreen
// window of another program (the witness) recording the button events it receives. The same run goes
// through XTEST into a recording window on a private X server, and both must receive the same clicks.
#include "engine/ClickPacing.h"
#include "engine/DrawingRun.h"
#include "engine/QtEventPump.h"
#include "engine/SystemDelay.h"
#include "platform/wayland/ScreenRegions.h"
#include "platform/wayland/WlrPointer.h"
#include "platform/x11/X11Pointer.h"
#include "tests/support/Pictures.h"
#include "tests/support/SwayServer.h"
#include "tests/support/WaylandWitness.h"
#include "tests/support/XClient.h"
#include "tests/support/XvfbServer.h"

#include <QCoreApplication>
#include <QTest>

#include <chrono>
#include <memory>
#include <optional>

using namespace murivo;
using namespace murivo::test;
using murivo::platform::Point;
using murivo::platform::wayland::locate;
using murivo::platform::wayland::Region;
using murivo::platform::wayland::RegionPoint;
using murivo::platform::wayland::WlrPointer;

namespace {

// The desktop of the compositor: a large output, and a smaller one to its right, lower down.
const QRect mainOutput(0, 0, 1600, 1000);
// Covers x 1600 to 2399 and y 200 to 799, so the strips above and below it, with points such as
// 1650,900, lie on no output; several rows further down depend on those gaps.
const QRect sideOutput(1600, 200, 800, 600);

// draw() gives 0 and sleepUntil() returns at once, while now() still reads the real steady clock,
// so a run with it goes as fast as its clicks can be sent.
class NoDelay final : public Delay {
public:
    void reseed() override {}
    int draw() override { return 0; }
    Moment now() override { return std::chrono::steady_clock::now(); }
    void sleepUntil(Moment /*moment*/) override {}
};

class NoNotifier final : public Notifier {
public:
    void notify(const QString& /*title*/, const QString& /*text*/, int /*ms*/) override {}
};

class Fields final : public RunFields {
public:
    Fields(QImage picture, int offsetX, int offsetY)
        : m_picture(std::move(picture))
        , m_offsetX(QString::number(offsetX))
        , m_offsetY(QString::number(offsetY)) {}
    QString colourIndexText() const override { return QStringLiteral("255"); } // red
    QString offsetXText() const override { return m_offsetX; }
    QString offsetYText() const override { return m_offsetY; }
    // QImage shares its pixels until one side writes, so a run that changed its copy would leave
    // m_picture as it was, and the same Fields can serve two runs in a row.
    QImage makeWorkingCopy() const override { return m_picture; }

private:
    QImage m_picture;
    QString m_offsetX;
    QString m_offsetY;
};

// A picture with red in a pattern that leaves gaps in rows and whole rows empty.
QImage patterned(int width, int height) {
    QStringList rows;
    for (int y = 0; y < height; ++y) {
        QString row;
        for (int x = 0; x < width; ++x) {
            // Rows 3, 10, 17 and so on stay empty; in the others one pixel of every five is a gap,
            // and it shifts from row to row: x 0, 5, 10 in row 0, but x 3, 8, 13 in row 1.
            row += (y % 7 != 3 && (x * 3 + y) % 5 != 0) ? QLatin1Char('R') : QLatin1Char('.');
        }
        rows << row;
    }
    return imageOf(rows);
}

// Lists the desktop positions row by row, left to right, as the "x,y" text the recorders give. The
// lists are compared whole, so the order of the clicks counts as much as their places. With
// offsets 137 and 91 the patterned picture starts with "138,91", because its pixel 0,0 is a gap.
QStringList redPixelsAt(const QImage& picture, int offsetX, int offsetY) {
    QStringList positions;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixelColor(x, y) == QColor(255, 0, 0)) {
                positions << QStringLiteral("%1,%2").arg(offsetX + x).arg(offsetY + y);
            }
        }
    }
    return positions;
}

} // namespace

class WaylandPointerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void pointsGoToTheRegionThatHoldsThem_data();
    void pointsGoToTheRegionThatHoldsThem();
    void runReachesAWaylandWindowAsItReachesAnX11One_data();
    void runReachesAWaylandWindowAsItReachesAnX11One();
    void eachOutputGetsItsPoints_data();
    void eachOutputGetsItsPoints();
    // Has to stay the last slot: Qt Test runs them in the order they are declared, and this one
    // ends the compositor that the others use through m_sway and m_pointer.
    void aCompositorThatGoesAwayStopsTheRunWithAMessage();

private:
    // Declared before m_pointer and so destroyed after it: the pointer lets go of its connection
    // while the compositor still runs, unless the last test has already ended it.
    std::unique_ptr<SwayServer> m_sway;
    std::unique_ptr<WlrPointer> m_pointer;
};

// The compositor must be up before connect() looks for it. A failure here keeps Qt Test from
// running the other slots, so they may use m_pointer without checking it.
void WaylandPointerTest::initTestCase() {
    m_sway = std::make_unique<SwayServer>(std::vector<QRect>{mainOutput, sideOutput});
    QVERIFY2(m_sway->running(), qPrintable(m_sway->error()));
    m_pointer = WlrPointer::connect();
    QVERIFY2(m_pointer, "sway offers no virtual pointer");
}

void WaylandPointerTest::pointsGoToTheRegionThatHoldsThem_data() {
    QTest::addColumn<Point>("point");
    // Counts the real outputs only: 0 is the main one, 1 the side one. The test adds one for the
    // empty region it puts in front.
    QTest::addColumn<int>("region");
    QTest::addColumn<Point>("within");
    QTest::newRow("inside the first") << Point{10, 20} << 0 << Point{10, 20};
    QTest::newRow("inside the second") << Point{1700, 300} << 1 << Point{100, 100};
    QTest::newRow("last pixel of the first") << Point{1599, 999} << 0 << Point{1599, 999};
    QTest::newRow("first pixel of the second") << Point{1600, 200} << 1 << Point{0, 0};
    // 100 pixels down reach the side output, while the main one ends 301 pixels to the left. The
    // point is pulled to 1900,200, which is 300,0 within the side output.
    QTest::newRow("above the second, nearer to it") << Point{1900, 100} << 1 << Point{300, 0};
    // Here the main output's last column, 1599, is 51 pixels away and the side output's last row,
    // 799, is 101 away, so x is pulled in and y stays.
    QTest::newRow("below the second, nearer to the first") << Point{1650, 900} << 0 << Point{1599, 900};
    QTest::newRow("off the top-left corner") << Point{-50, -50} << 0 << Point{0, 0};
    QTest::newRow("far off the bottom-right") << Point{3000, 2000} << 1 << Point{799, 599};
}

void WaylandPointerTest::pointsGoToTheRegionThatHoldsThem() {
    QFETCH(Point, point);
    QFETCH(int, region);
    QFETCH(Point, within);
    const std::vector<Region> regions{
        {0, 0, 0, 0}, // an output without a size yet is never chosen
        {mainOutput.x(), mainOutput.y(), mainOutput.width(), mainOutput.height()},
        {sideOutput.x(), sideOutput.y(), sideOutput.width(), sideOutput.height()}};
    const std::optional<RegionPoint> located = locate(regions, point);
    QVERIFY(located);
    // The index counts the empty region too, so a point on the main output must come back with
    // index 1 and one on the side output with index 2.
    QCOMPARE(*located, (RegionPoint{std::size_t(region + 1), within.x, within.y}));
    // With no region at all there is nothing to pull the point to, and the result must be empty.
    QVERIFY(!locate({}, point));
}

void WaylandPointerTest::runReachesAWaylandWindowAsItReachesAnX11One_data() {
    QTest::addColumn<bool>("drawnPace");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // As fast as the run goes: far more than the socket holds unread, so the sending must wait for room.
    QTest::newRow("no waits, 6000 clicks") << false << 100 << 86;
    // 17 rows of 16 red pixels make 272 clicks, against 74 rows of 80, or 5920, in the row above;
    // the small picture keeps the run with real waits short.
    QTest::newRow("the drawn 0-9 ms waits") << true << 20 << 20;
}

// Both runs are held against the list worked out from the picture, not only against each other, so
// a mistake common to both pointers would show as well.
void WaylandPointerTest::runReachesAWaylandWindowAsItReachesAnX11One() {
    QFETCH(bool, drawnPace);
    QFETCH(int, width);
    QFETCH(int, height);
    const QImage picture = patterned(width, height);
    const int offsetX = 137;
    const int offsetY = 91;
    const QStringList expected = redPixelsAt(picture, offsetX, offsetY);
    const Fields fields(picture, offsetX, offsetY);
    NoDelay noDelay;
    SystemDelay drawnDelay;
    QtEventPump pump;
    NoNotifier notifier;

    // Into an X11 window, through XTEST.
    ClickRecorder recorder(0, 0, 1600, 1000);
    XClient sender;
    QVERIFY(recorder.connected() && sender.connected());
    platform::x11::X11Pointer xtest(sender.connection(), sender.root());
    RunState x11State;
    // The cast gives the two branches a common type: SystemDelay and NoDelay are unrelated classes
    // apart from their base. Each run gets a RunState of its own, so the second starts afresh.
    drawPicture(RunKind::Start, x11State, fields,
                RunSeam{xtest, drawnPace ? static_cast<Delay&>(drawnDelay) : noDelay, pump, notifier});
    // The sending connection is synchronised first, and only then does the recorder read what has
    // reached its window.
    sender.sync();
    recorder.collect();

    // Into a native Wayland window, through the virtual pointer.
    WaylandWitness witness(0);
    QVERIFY2(witness.ready(), qPrintable(witness.error()));
    QVERIFY(witness.waitForPointer());
    RunState waylandState;
    drawPicture(RunKind::Start, waylandState, fields,
                RunSeam{*m_pointer, drawnPace ? static_cast<Delay&>(drawnDelay) : noDelay, pump, notifier});
    // The presses travel through the compositor to another program, so they are waited for; on a
    // timeout the message tells how many came.
    QVERIFY2(witness.waitForPresses(expected.size()), qPrintable(QStringLiteral("%1 of %2 presses arrived")
                                                                     .arg(witness.pressPositions().size())
                                                                     .arg(expected.size())));
    QTest::qWait(200); // anything beyond the expected would have arrived by now
    witness.collect();

    QCOMPARE(recorder.pressPositions(), expected);
    // The position lists hold presses only; a lost or doubled release shows here.
    QVERIFY(recorder.pairedPressRelease());
    QCOMPARE(witness.pressPositions(), expected);
    QVERIFY(witness.pairedPressRelease());
}

void WaylandPointerTest::eachOutputGetsItsPoints_data() {
    QTest::addColumn<Point>("point");
    QTest::addColumn<int>("output");
    // In the coordinates of the window that gets the click, which start at its output's corner:
    // 2399,799 on the desktop is 799,599 on the side output.
    QTest::addColumn<QString>("received");
    QTest::newRow("on the main output") << Point{10, 20} << 0 << QStringLiteral("10,20");
    QTest::newRow("on the side output") << Point{1700, 300} << 1 << QStringLiteral("100,100");
    QTest::newRow("side output, bottom-right pixel") << Point{2399, 799} << 1 << QStringLiteral("799,599");
    QTest::newRow("off every output, above the side one") << Point{1900, 100} << 1 << QStringLiteral("300,0");
    QTest::newRow("off every output, beside the main one")
        << Point{1650, 900} << 0 << QStringLiteral("1599,900");
    QTest::newRow("off the desktop, top-left") << Point{-40, -7} << 0 << QStringLiteral("0,0");
    QTest::newRow("off the desktop, bottom-right") << Point{9000, 9000} << 1 << QStringLiteral("799,599");
}

// One witness covers each output, so a click sent to the wrong one is seen there and not merely
// missed where it was expected.
void WaylandPointerTest::eachOutputGetsItsPoints() {
    QFETCH(Point, point);
    QFETCH(int, output);
    QFETCH(QString, received);
    WaylandWitness mainWitness(0);
    WaylandWitness sideWitness(1);
    QVERIFY2(mainWitness.ready() && sideWitness.ready(), "the witnesses' windows were not shown");
    QVERIFY(mainWitness.waitForPointer() && sideWitness.waitForPointer());
    m_pointer->moveTo(point.x, point.y);
    m_pointer->leftDown();
    m_pointer->leftUp();
    WaylandWitness& target = output == 0 ? mainWitness : sideWitness;
    WaylandWitness& other = output == 0 ? sideWitness : mainWitness;
    QVERIFY(target.waitForPresses(1));
    QTest::qWait(100); // a release, and anything that went astray, arrives by now
    target.collect();
    other.collect();
    QCOMPARE(target.events(),
             QStringList({QStringLiteral("press ") + received, QStringLiteral("release ") + received}));
    QCOMPARE(other.events(), QStringList());
    QCOMPARE(m_pointer->position(), point); // where Murivo put it, as it asked
}

void WaylandPointerTest::aCompositorThatGoesAwayStopsTheRunWithAMessage() {
    // The pointer outlives its compositor here, and the run has to find that out while sending. If
    // nothing is thrown, message stays empty and the comparison fails.
    m_sway.reset();
    const Fields fields(patterned(50, 50), 10, 10);
    NoDelay delay;
    QtEventPump pump;
    NoNotifier notifier;
    RunState state;
    QString message;
    try {
        drawPicture(RunKind::Start, state, fields, RunSeam{*m_pointer, delay, pump, notifier});
    } catch (const std::exception& error) {
        message = QString::fromUtf8(error.what());
    }
    QCOMPARE(message, QStringLiteral("The connection to the Wayland compositor was lost"));
    // Nothing to connect to any more: the pointer is not offered, rather than failing later.
    QVERIFY(!WlrPointer::connect());
}

int main(int argc, char** argv) {
    // Started before the tests because the recorder and the sender connect to it, and declared
    // first so that it is stopped after the test object and the application are gone.
    XvfbServer xvfb;
    if (!xvfb.running()) {
        qCritical("cannot start Xvfb: %s", qPrintable(xvfb.error()));
        return 1;
    }
    QCoreApplication app(argc, argv);
    WaylandPointerTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_wayland_pointer.moc"
