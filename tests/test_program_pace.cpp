// The clicks at the pace of the program drawn in, against a real X server: programs of another client
// that handle their events late and take a press where the pointer is when they get round to it (as
// mtpaint does) get every click at its place and in order, whether they show it by drawing, by answering
// pings, or both; a run that does not wait for them loses clicks in the same programs. Ctrl still held by
// the user as the run starts goes into no click. Ctrl+F11 finds what a program that lost clicks did not
// draw, and clicks it again; over a canvas that shows nothing it clicks nothing and says why.
#include "frm_Main/LabeledEdit.h"
#include "frm_Main/StatusBar.h"
#include "frm_Main/frm_Main.h"
#include "platform/ForwardingSystem.h"
#include "tests/support/FixedDelay.h"
#include "tests/support/Pictures.h"
#include "tests/support/QtX11.h"
#include "tests/support/XClient.h"
#include "tests/support/XvfbServer.h"

#include <QLineEdit>
#include <QProcess>
#include <QTest>

#include <chrono>
#include <thread>

using namespace murivo;
using namespace murivo::test;
using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t XK_F10 = 0xffc7;
constexpr std::uint32_t XK_F11 = 0xffc8;
constexpr std::uint32_t XK_Control_L = 0xffe3;

// The same desktop, with no eye on the program drawn in and none on the keyboard: clicks as fast as the
// delays go.
class Blind final : public platform::ForwardingSystem {
public:
    using ForwardingSystem::ForwardingSystem;
    platform::TargetWatch& targetWatch() override { return platform::noTargetWatch(); }
    platform::Keyboard& keyboard() override { return platform::noKeyboard(); }
    std::optional<Notice> startupNotice() const override { return {}; }
    std::optional<std::string> startupProblem() const override { return {}; }
};

// Where the run clicks the red pixels of the rows at the offset.
QStringList clicksOf(const QStringList& rows, QPoint offset) {
    QStringList positions;
    for (int y = 0; y < rows.size(); ++y) {
        for (int x = 0; x < rows[y].size(); ++x) {
            if (rows[y][x] == QLatin1Char('R')) {
                positions << QStringLiteral("%1,%2").arg(offset.x() + x).arg(offset.y() + y);
            }
        }
    }
    return positions;
}

// Where each run of red pixels in a row begins: the presses of a stroke run.
QStringList strokeStarts(const QStringList& rows, QPoint offset) {
    QStringList starts;
    for (int y = 0; y < rows.size(); ++y) {
        for (int x = 0; x < rows[y].size(); ++x) {
            if (rows[y][x] == QLatin1Char('R') && (x == 0 || rows[y][x - 1] != QLatin1Char('R'))) {
                starts << QStringLiteral("%1,%2").arg(offset.x() + x).arg(offset.y() + y);
            }
        }
    }
    return starts;
}

const QStringList picture{"R.RR.R.RRR", "RRR..R.R.R", ".R.RRR...R", "RRRRRRRRRR"};
constexpr QPoint offset(300, 200);

void setUp(TMain& main, Delay& delay) {
    main.move(900, 300);
    main.setLoadedPicture(bitmapOf(picture));
    main.Edit1->setText(QStringLiteral("255"));
    main.off_X->setText(QString::number(offset.x()));
    main.off_Y->setText(QString::number(offset.y()));
    main.setDelay(&delay);
}

} // namespace

class TestProgramPace : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void aSlowProgramGetsEveryClickAtItsPlace_data();
    void aSlowProgramGetsEveryClickAtItsPlace();
    void ctrlStillHeldGoesIntoNoClick();
    void repairClicksWhatTheProgramLost();
    void repairRefusesWhereNothingShowed();

private:
    std::unique_ptr<platform::System> m_system;
};

void TestProgramPace::initTestCase() {
    m_system = platform::connectToDesktop();
}

void TestProgramPace::cleanupTestCase() {
    m_system.reset();
}

void TestProgramPace::aSlowProgramGetsEveryClickAtItsPlace_data() {
    QTest::addColumn<bool>("pings");
    QTest::addColumn<bool>("draws");
    QTest::addColumn<bool>("strokes");
    QTest::addColumn<bool>("watching");
    // A run that waits for nothing, its delays 0: the program takes the presses where the pointer has gone
    // on to, a few clicks later.
    QTest::newRow("not waited for: it takes clicks in the wrong place") << true << true << false << false;
    QTest::newRow("answers pings and draws (GTK, Qt)") << true << true << false << true;
    QTest::newRow("draws, answers no pings") << false << true << false << true;
    QTest::newRow("answers pings, draws nothing where it is clicked") << true << false << false << true;
    QTest::newRow("strokes: answers pings and draws") << true << true << true << true;
    QTest::newRow("strokes: draws, answers no pings") << false << true << true << true;
}

void TestProgramPace::aSlowProgramGetsEveryClickAtItsPlace() {
    QFETCH(bool, pings);
    QFETCH(bool, draws);
    QFETCH(bool, strokes);
    QFETCH(bool, watching);
    Behaviour slow;
    slow.lateBy = 2ms;
    slow.readsPointerAtPress = true;
    slow.answersPings = pings;
    slow.draws = draws;
    ClickRecorder program(0, 0, 800, 600, ClickRecorder::Motions::WhileButtonHeld, slow);
    QVERIFY(program.connected());
    Blind blind(*m_system);
    TMain main(watching ? *m_system : blind);
    FixedDelay noDelay(0);
    setUp(main, noDelay);
    if (strokes) {
        main.StartStrokes();
    } else {
        main.StartDrawing();
    }
    syncWithServer(*m_system);
    program.collect();
    const QStringList expected = clicksOf(picture, offset);
    if (!watching) {
        QVERIFY2(program.pressPositions() != expected, "the slow program got every click without waiting");
        return;
    }
    if (strokes) {
        // Pressed where each run of red begins, moved through it, released where it ends.
        QCOMPARE(program.pressPositions(), strokeStarts(picture, offset));
        QStringList drawn;
        for (const ButtonEvent& event : program.events()) {
            if (event.press || event.motion) {
                drawn << QStringLiteral("%1,%2").arg(event.x).arg(event.y);
            }
        }
        QCOMPARE(drawn, expected);
    } else {
        QCOMPARE(program.pressPositions(), expected);
        QVERIFY(program.pairedPressRelease() || !slow.readsPointerAtPress);
    }
}

// Ctrl+F10 as a hand presses it: Ctrl down, F10, and Ctrl up a moment later.
void TestProgramPace::ctrlStillHeldGoesIntoNoClick() {
    ClickRecorder program(0, 0, 800, 600);
    QVERIFY(program.connected());
    program.focus();
    TMain main(*m_system);
    FixedDelay noDelay(0);
    setUp(main, noDelay);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    XClient hand;
    hand.pressKey(XK_Control_L);
    hand.tapKey(XK_F10);
    // The hand lets go of Ctrl a moment later, while the run waits for it.
    std::thread letGo([] {
        std::this_thread::sleep_for(300ms);
        XClient keyboard;
        if (const QByteArray shot = qgetenv("MURIVO_PACE_SCREENSHOTS"); !shot.isEmpty()) {
            QProcess::execute(
                QStringLiteral("import"),
                {"-window", "root", QString::fromLocal8Bit(shot) + QStringLiteral("/ctrl-held.png")});
        }
        keyboard.releaseKey(XK_Control_L);
    });
    QTRY_VERIFY_WITH_TIMEOUT(main.statbar->runText().startsWith(QStringLiteral("done")), 20000);
    letGo.join();
    syncWithServer(*m_system);
    program.collect();
    QCOMPARE(program.pressPositions(), strokeStarts(picture, offset)); // Ctrl+F10: strokes
    for (const std::uint16_t state : program.pressStates()) {
        QCOMPARE(state & XCB_MOD_MASK_CONTROL, 0);
    }
}

void TestProgramPace::repairClicksWhatTheProgramLost() {
    // A program that loses one press in ten of the run's.
    const int clicks = int(clicksOf(picture, offset).size());
    Behaviour losing;
    losing.dropsOneIn = 10;
    losing.dropsWithin = clicks;
    ClickRecorder program(0, 0, 800, 600, ClickRecorder::Motions::Ignored, losing);
    QVERIFY(program.connected());
    program.focus();
    TMain main(*m_system);
    FixedDelay delay(1);
    setUp(main, delay);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    XClient hand;
    hand.tapKey(XK_F10);
    QTRY_VERIFY_WITH_TIMEOUT(main.statbar->runText().startsWith(QStringLiteral("done")), 20000);
    syncWithServer(*m_system);
    program.collect();
    hand.tapKeyWithControl(XK_F11);
    const int lost = clicks / 10;
    const QString status =
        QStringLiteral("%1 of %2 pixels did not show; clicked again: all show").arg(lost).arg(clicks);
    QTRY_COMPARE_WITH_TIMEOUT(main.statbar->runText(), status, 20000);
    syncWithServer(*m_system);
    program.collect();
    QCOMPARE(program.pressPositions().size(), clicks + lost);
    // Every red pixel now shows on the program's canvas.
    const std::vector<std::uint32_t> canvas = program.readRoot(offset.x(), offset.y(), 10, 4);
    for (int y = 0; y < picture.size(); ++y) {
        for (int x = 0; x < 10; ++x) {
            const bool red = picture[y][x] == QLatin1Char('R');
            QCOMPARE(canvas[std::size_t(y * 10 + x)] == 0, red);
        }
    }
    if (const QByteArray shot = qgetenv("MURIVO_PACE_SCREENSHOTS"); !shot.isEmpty()) {
        QTest::qWait(100); // the panel paints its text
        QProcess::execute(
            QStringLiteral("import"),
            {"-window", "root", QString::fromLocal8Bit(shot) + QStringLiteral("/repaired.png")});
    }
}

void TestProgramPace::repairRefusesWhereNothingShowed() {
    Behaviour blank;
    blank.draws = false;
    ClickRecorder program(0, 0, 800, 600, ClickRecorder::Motions::Ignored, blank);
    QVERIFY(program.connected());
    TMain main(*m_system);
    FixedDelay delay(1);
    setUp(main, delay);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    main.StartDrawing();
    syncWithServer(*m_system);
    program.collect();
    const qsizetype clicks = program.pressPositions().size();
    XClient hand;
    hand.tapKeyWithControl(XK_F11);
    QTRY_VERIFY_WITH_TIMEOUT(main.statbar->runText().startsWith(QStringLiteral("nothing clicked")), 20000);
    QCOMPARE(
        main.statbar->runText(),
        QStringLiteral("nothing clicked: %1 of %1 pixels unchanged (pen in the canvas' colour, or the canvas "
                       "moved)")
            .arg(clicks));
    syncWithServer(*m_system);
    program.collect();
    QCOMPARE(program.pressPositions().size(), clicks);
    if (const QByteArray shot = qgetenv("MURIVO_PACE_SCREENSHOTS"); !shot.isEmpty()) {
        QTest::qWait(100); // the panel paints its text
        QProcess::execute(QStringLiteral("import"),
                          {"-window", "root", QString::fromLocal8Bit(shot) + QStringLiteral("/refused.png")});
    }
}

MURIVO_X11_TEST_MAIN(TestProgramPace)
#include "test_program_pace.moc"
