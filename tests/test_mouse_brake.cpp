// The mouse as a brake against a real X server: the real program's run clicks into a separate client's
// window, and in the middle of a row another client moves the pointer (xdotool mousemove), as a user's
// hand would. The clicks stop there; F6 draws the rest. Every pixel is clicked, none is lost, and only
// the clicks of the stopped row before the stop come twice. A run that nobody disturbs is never stopped,
// also where its own moves go past the screen's edge. On a desktop with a mouse of its own (a nested X
// server), the brake hears that mouse over any window, and nothing of the synthetic moves there.
#include "frm_Main/LabeledEdit.h"
#include "frm_Main/StatusBar.h"
#include "frm_Main/TrayIcon.h"
#include "frm_Main/frm_Main.h"
#include "platform/System.h"
#include "platform/x11/X11MouseBrake.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Pictures.h"
#include "tests/support/QtX11.h"
#include "tests/support/XClient.h"
#include "tests/support/XvfbServer.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <functional>
#include <thread>

using namespace murivo;
using namespace murivo::test;

namespace {

constexpr std::uint32_t XK_F6 = 0xffc3;

// Waits 1 ms (or the given time) before each click; during the n-th wait (from 0) something happens, as
// the user does it, and during the wait after it what the test needs done once the hand has moved.
class HandDelay final : public Delay {
public:
    HandDelay(int atWait, std::function<void()> hand, int ms = 1, std::function<void()> afterHand = {})
        : m_atWait(atWait)
        , m_hand(std::move(hand))
        , m_afterHand(std::move(afterHand))
        , m_ms(ms) {}
    void reseed() override {}
    int draw() override { return m_ms; }
    Moment now() override { return std::chrono::steady_clock::now(); }
    void sleepUntil(Moment moment) override {
        const int wait = m_waits++;
        if (wait == m_atWait && m_hand) {
            m_hand();
        }
        if (wait == m_atWait + 1 && m_afterHand) {
            m_afterHand();
        }
        std::this_thread::sleep_until(moment);
    }

private:
    int m_atWait;
    int m_waits = 0;
    std::function<void()> m_hand;
    std::function<void()> m_afterHand;
    int m_ms;
};

QStringList clicksOf(int firstRow, int lastRow, int firstColumn, int endColumn, int offsetX, int offsetY) {
    QStringList positions;
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = firstColumn; column < endColumn; ++column) {
            positions << QStringLiteral("%1,%2").arg(offsetX + column).arg(offsetY + row);
        }
    }
    return positions;
}

} // namespace

class TestMouseBrake : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void handInTheMiddleOfARowStopsTheRunThere_data();
    void handInTheMiddleOfARowStopsTheRunThere();
    void aHandBetweenStrokesStopsAStrokeRun();
    void aRunNobodyDisturbsIsNeverStopped_data();
    void aRunNobodyDisturbsIsNeverStopped();
    void aMouseIsHeardOverAnyWindowAndSyntheticMovesAreNot();
    void cleanupTestCase();

private:
    std::unique_ptr<platform::System> m_system;
};

void TestMouseBrake::initTestCase() {
    m_system = platform::connectToDesktop();
}

void TestMouseBrake::cleanupTestCase() {
    m_system.reset();
}

void TestMouseBrake::handInTheMiddleOfARowStopsTheRunThere_data() {
    QTest::addColumn<bool>("overAWindow");
    QTest::addColumn<int>("late"); // clicks made after the hand moved
    // Another program moves the pointer through XTEST, as a remote desktop passes on a hand: no physical
    // device sends raw motion, and the brake learns of it from the pointer's place, one click later,
    // wherever the pointer went (a mouse of the machine's own stops the run at once: below).
    QTest::newRow("the pointer moved over the desktop") << false << 1;
    QTest::newRow("the pointer moved over a window that takes motion") << true << 1;
}

void TestMouseBrake::handInTheMiddleOfARowStopsTheRunThere() {
    QFETCH(bool, overAWindow);
    QFETCH(int, late);
    constexpr int columns = 10;
    constexpr int rows = 6;
    constexpr int offsetX = 120;
    constexpr int offsetY = 130;
    ClickRecorder paintProgram(100, 100, 400, 200);
    paintProgram.focus();
    TMain main(*m_system);
    main.move(600, 400);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    const QPoint hand = overAWindow ? main.mapToGlobal(QPoint(300, 200)) : QPoint(1500, 150);
    main.setLoadedPicture(bitmapOf(QStringList(rows, QString(columns, QLatin1Char('R')))));
    main.Edit1->setText(QStringLiteral("255"));
    main.off_X->setText(QString::number(offsetX));
    main.off_Y->setText(QString::number(offsetY));
    // The hand moves the mouse during the wait before the sixth click of row 2. The brake's question of
    // the pointer's place, asked at that click, is answered by the time the next click comes, however
    // busy the server is: a round trip on the connection it was asked on.
    HandDelay delay(
        2 * columns + 5,
        [hand] {
            QCOMPARE(QProcess::execute(
                         QStringLiteral("xdotool"),
                         {"mousemove", "--sync", QString::number(hand.x()), QString::number(hand.y())}),
                     0);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        },
        1, [this] { m_system->pointer().position(); });
    main.setDelay(&delay);
    QSignalSpy notes(main.JvTrayIcon1, &TrayIcon::notified);
    main.JvApplicationHotKey1HotKey();

    syncWithServer(*m_system);
    paintProgram.collect();
    const QStringList before =
        clicksOf(0, 1, 0, columns, offsetX, offsetY) + clicksOf(2, 2, 0, 5 + late, offsetX, offsetY);
    QCOMPARE(paintProgram.pressPositions(), before);
    QCOMPARE(main.RestoreY, 2);
    QVERIFY(main.PauseFlag);
    QCOMPARE(notes.constLast().at(0).toString(), QStringLiteral("Paused"));
    QCOMPARE(notes.constLast().at(1).toString(), QStringLiteral("Mouse moved: F6 resumes"));
    QCOMPARE(main.statbar->runText(), QStringLiteral("paused at row 2 (F6 resumes)"));

    // F6, pressed while the drawing program has the focus, draws the rest from the stopped row on.
    XClient keyboard;
    keyboard.tapKey(XK_F6);
    QTRY_VERIFY_WITH_TIMEOUT(!notes.isEmpty() && notes.constLast().at(1).toString() == QStringLiteral("5/5"),
                             10000);
    syncWithServer(*m_system);
    paintProgram.collect();
    QCOMPARE(paintProgram.pressPositions(), before + clicksOf(2, rows - 1, 0, columns, offsetX, offsetY));
    QVERIFY(paintProgram.pairedPressRelease());
    QCOMPARE(main.statbar->runText(), QStringLiteral("done: 40 clicks drawn"));
}

void TestMouseBrake::aHandBetweenStrokesStopsAStrokeRun() {
    // A stroke run waits once a stroke; during one of those waits the hand moves the mouse. The run stops
    // before the next press, or, where the server reports the hand's motion only after the next stroke's
    // first moves, between two moves of it, releasing the button there. Ctrl+F6 draws the rest in strokes.
    constexpr int columns = 300;
    constexpr int rows = 6;
    constexpr int offsetX = 120;
    constexpr int offsetY = 130;
    constexpr std::uint32_t XK_Control_L = 0xffe3;
    ClickRecorder paintProgram(100, 100, 400, 200, ClickRecorder::Motions::WhileButtonHeld);
    paintProgram.focus();
    TMain main(*m_system);
    main.setLoadedPicture(bitmapOf(QStringList(rows, QString(columns, QLatin1Char('R')))));
    main.Edit1->setText(QStringLiteral("255"));
    main.off_X->setText(QString::number(offsetX));
    main.off_Y->setText(QString::number(offsetY));
    int strokesBeforeTheHand = -1;
    HandDelay delay(
        2,
        [&] {
            syncWithServer(*m_system);
            paintProgram.collect();
            strokesBeforeTheHand = int(paintProgram.pressPositions().size());
            QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {"mousemove", "--sync", "1500", "150"}), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        },
        30); // waits long enough that a stroke's moves never use one up
    main.setDelay(&delay);
    QSignalSpy notes(main.JvTrayIcon1, &TrayIcon::notified);
    main.JvApplicationHotKey6HotKey();
    syncWithServer(*m_system);
    paintProgram.collect();
    const auto strokes = [&](int firstRow, int endRow) {
        QStringList events;
        for (int row = firstRow; row < endRow; ++row) {
            events << QStringLiteral("press 1 %1,%2").arg(offsetX).arg(offsetY + row);
            for (int column = 1; column < columns; ++column) {
                events << QStringLiteral("motion %1,%2").arg(offsetX + column).arg(offsetY + row);
            }
            events << QStringLiteral("release 1 %1,%2").arg(offsetX + columns - 1).arg(offsetY + row);
        }
        return events;
    };
    QVERIFY(strokesBeforeTheHand >= 1 && strokesBeforeTheHand < rows - 1);
    const int stoppedAt = main.RestoreY;
    QVERIFY2(stoppedAt == strokesBeforeTheHand || stoppedAt == strokesBeforeTheHand + 1,
             qPrintable(QStringLiteral("hand after %1 strokes, stopped at row %2")
                            .arg(strokesBeforeTheHand)
                            .arg(stoppedAt)));
    QVERIFY(main.PauseFlag);
    QCOMPARE(notes.constLast().at(1).toString(), QStringLiteral("Mouse moved: F6 resumes"));
    // The rows above whole; of the stopped row nothing, or its start up to a move and the release there.
    const qsizetype whole = qsizetype(stoppedAt) * (columns + 1);
    const QStringList drawn = paintProgram.log();
    QCOMPARE(drawn.mid(0, whole), strokes(0, stoppedAt));
    const QStringList stopped = drawn.mid(whole);
    if (!stopped.isEmpty()) {
        QVERIFY2(stopped.size() >= 2 && stopped.size() <= columns + 1,
                 qPrintable(stopped.join(QLatin1Char(';'))));
        QCOMPARE(stopped.mid(0, stopped.size() - 1),
                 strokes(stoppedAt, stoppedAt + 1).mid(0, stopped.size() - 1));
        const QString& last = stopped.at(stopped.size() - 2);
        QCOMPARE(stopped.last(), QStringLiteral("release 1 ") + last.section(QLatin1Char(' '), -1));
    }

    paintProgram.clear();
    XClient keyboard;
    keyboard.pressKey(XK_Control_L);
    keyboard.tapKey(XK_F6);
    keyboard.releaseKey(XK_Control_L);
    QTRY_VERIFY_WITH_TIMEOUT(!notes.isEmpty() && notes.constLast().at(1).toString() == QStringLiteral("5/5"),
                             10000);
    syncWithServer(*m_system);
    paintProgram.collect();
    QCOMPARE(paintProgram.log(), strokes(stoppedAt, rows));
}

void TestMouseBrake::aRunNobodyDisturbsIsNeverStopped_data() {
    QTest::addColumn<int>("offsetX");
    QTest::addColumn<int>("offsetY");
    QTest::newRow("inside the screen") << 120 << 130;
    QTest::newRow("partly left of and above the screen") << -5 << -3;
    QTest::newRow("partly past the bottom-right corner") << 1595 << 996;
}

void TestMouseBrake::aRunNobodyDisturbsIsNeverStopped() {
    QFETCH(int, offsetX);
    QFETCH(int, offsetY);
    TMain main(*m_system);
    main.setLoadedPicture(bitmapOf(QStringList(8, QString(10, QLatin1Char('R')))));
    main.Edit1->setText(QStringLiteral("255"));
    main.off_X->setText(QString::number(offsetX));
    main.off_Y->setText(QString::number(offsetY));
    HandDelay delay(-1, {});
    main.setDelay(&delay);
    main.StartDrawing();
    QVERIFY(!main.PauseFlag);
    QCOMPARE(main.statbar->runText(), QStringLiteral("done: 80 clicks drawn"));
}

void TestMouseBrake::aMouseIsHeardOverAnyWindowAndSyntheticMovesAreNot() {
    // A desktop nested in a window of the test's server (Xephyr): its mouse is a device of its own, moved
    // as the pointer moves over that window, as a user's mouse is; synthetic input reaches it through its
    // XTEST devices, as the run's clicks and other programs' do.
    const ClickRecorder frame(200, 150, 400, 300);
    ChildProcess nested({"Xephyr", "-displayfd", "%fd", "-parent", QByteArray::number(frame.window()),
                         "-screen", "400x300", "-nolisten", "tcp", "-noreset"});
    QVERIFY2(nested.running(), "Xephyr did not start (is it installed?)");
    const QByteArray display = ':' + nested.readyLine();
    // On it, a window that takes the pointer's motion itself, as a paint program's canvas does: no motion
    // of the pointer over it reaches the root window.
    XClient canvas(display.constData());
    QVERIFY(canvas.connected());
    const xcb_window_t window = xcb_generate_id(canvas.connection());
    const std::uint32_t values[] = {1, XCB_EVENT_MASK_POINTER_MOTION};
    xcb_create_window(canvas.connection(), XCB_COPY_FROM_PARENT, window, canvas.root(), 0, 0, 400, 300, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(canvas.connection(), window);
    canvas.sync();

    // The brake on its own, with no connection to ask the pointer's place on: only events tell it.
    platform::x11::X11MouseBrake brake(nullptr, display.constData());
    QVERIFY(brake.available());
    brake.begin();
    XClient program(display.constData());
    for (int i = 0; i < 100; ++i) {
        program.movePointer(20 + 3 * i, 40 + 2 * i);
        program.clickButton(1);
    }
    QTest::qWait(100);
    QVERIFY2(!brake.userMoved(), "synthetic moves over the canvas came to the brake as a hand's");

    XClient hand; // the test's server: the pointer over the nested desktop's window moves its mouse
    hand.movePointer(350, 300);
    QTRY_VERIFY_WITH_TIMEOUT(brake.userMoved(), 5000);
    brake.end();
}

MURIVO_X11_TEST_MAIN(TestMouseBrake)
#include "test_mouse_brake.moc"
