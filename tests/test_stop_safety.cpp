// The button is never left pressed, however Murivo ends in the middle of a stroke: the real program on a
// private X server, a picture of long rows loaded through its dialog, Ctrl+F10, and while the button is
// down (asked of the server by a client of the test's own) one of the ways a program ends: F9, its
// window closed, the system asking it to end (SIGTERM, SIGINT, SIGHUP), killed outright (SIGKILL), a
// crash (SIGSEGV), an abort (SIGABRT), its display connection killed by the server. Afterwards the
// button is up, and the guardian process that lets it up (platform/ButtonGuardian.h) has ended too.
#include "tests/support/Pictures.h"
#include "tests/support/ProgramWindows.h"
#include "tests/support/XClient.h"
#include "tests/support/XvfbServer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>

using namespace murivo;
using namespace murivo::test;

namespace {

constexpr std::uint32_t XK_F9 = 0xffc6;
constexpr std::uint32_t XK_F10 = 0xffc7;

// The processes whose parent is the given one, by /proc.
QList<qint64> childrenOf(qint64 parent) {
    QList<qint64> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number) {
            continue;
        }
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // "pid (name) state ppid ...": the name may hold spaces and parentheses; the last ')' ends it.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1 && rest[1].toLongLong() == parent) {
            children << pid;
        }
    }
    return children;
}

QByteArray nameOf(qint64 pid) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
}

// True once the process has ended: reaped here (this test takes in orphans, so a guardian whose program
// died is its child now), or gone.
bool ended(qint64 pid) {
    int status = 0;
    const pid_t reaped = waitpid(pid_t(pid), &status, WNOHANG);
    return reaped == pid_t(pid) || (reaped < 0 && !QFile::exists(QStringLiteral("/proc/%1").arg(pid)));
}

enum class End { F9, Close, Term, Int, Hup, Kill, Segv, Abort, DisplayConnectionKilled };

} // namespace

class TestStopSafety : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void theButtonIsUpHoweverTheProgramEnds_data();
    void theButtonIsUpHoweverTheProgramEnds();

private:
    QTemporaryDir m_pictures;
};

void TestStopSafety::initTestCase() {
    // Orphans come here, not to the machine's first process: a guardian outliving its program is seen.
    QCOMPARE(prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0), 0);
    // A crash leaves no core file behind.
    const rlimit noCore{0, 0};
    QCOMPARE(setrlimit(RLIMIT_CORE, &noCore), 0);
    // Long rows, each one stroke of 20000 moves: the button is held for most of a row.
    QImage rows(20000, 40, QImage::Format_RGB888);
    rows.fill(Qt::red);
    QVERIFY(rows.save(m_pictures.filePath(QStringLiteral("rows.bmp")), "BMP"));
}

void TestStopSafety::init() {
    // Each case on its own: a button a case before left down is let up here (and that case has failed).
    XClient hand;
    if (hand.leftButtonDown()) {
        hand.releaseButton(1);
    }
}

void TestStopSafety::theButtonIsUpHoweverTheProgramEnds_data() {
    QTest::addColumn<End>("end");
    QTest::addColumn<bool>("endsByItself"); // the program goes on after it (F9), then is closed
    // Strokes begun after the end was asked for, at most: F9 cancels at the next row but one (the row whose
    // start handles the key is drawn), a close before the first click of the row whose start handles it,
    // a signal before the next move. Each may come a row late (a key or message that reaches the program
    // just after a row's start), or find a stroke begun whose press had not yet left the program.
    QTest::addColumn<int>("strokesAfter");
    QTest::newRow("F9") << End::F9 << true << 2;
    QTest::newRow("closed (WM_DELETE_WINDOW)") << End::Close << false << 1;
    QTest::newRow("SIGTERM") << End::Term << false << 1;
    QTest::newRow("SIGINT") << End::Int << false << 1;
    QTest::newRow("SIGHUP") << End::Hup << false << 1;
    QTest::newRow("SIGKILL") << End::Kill << false << 1;
    QTest::newRow("SIGSEGV") << End::Segv << false << 1;
    QTest::newRow("SIGABRT") << End::Abort << false << 1;
    QTest::newRow("its display connection killed (xkill)") << End::DisplayConnectionKilled << false << 1;
}

void TestStopSafety::theButtonIsUpHoweverTheProgramEnds() {
    QFETCH(End, end);
    QFETCH(bool, endsByItself);
    QFETCH(int, strokesAfter);
    XClient hand;
    QVERIFY(!hand.leftButtonDown());

    RunningProgram program(QStringLiteral(MURIVO_EXECUTABLE), m_pictures.path());
    QProcess& murivo = program.process();
    const QString main = program.mainWindow();
    QVERIFY(!main.isEmpty());
    // The guardian, started with the program.
    QList<qint64> guardians;
    QTRY_VERIFY_WITH_TIMEOUT(!(guardians = childrenOf(murivo.processId())).isEmpty(), 5000);
    QCOMPARE(guardians.size(), 1);
    const qint64 guardian = guardians.constFirst();
    QCOMPARE(nameOf(guardian), QByteArray("murivo-guardian"));

    QVERIFY(program.loadPicture(hand, QStringLiteral("rows.bmp")));
    const auto clickAt = [&](QPoint at) { program.clickAt(hand, at); };
    clickAt({80 + 5, 48 + 5}); // red, from the picture (shown at (80, 48))
    // Offset Y 0: the rows go along the top of the screen, above the window, and on past its right edge,
    // where the server keeps the pointer.
    clickAt({120 + 60, 478 + 76 + 10});
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {"key", "ctrl+a"}), 0);
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {"type", "0"}), 0);
    QTest::qWait(200);
    hand.movePointer(0, 900);
    // Another program along the top of the screen, which the strokes go over.
    ClickRecorder paintProgram(0, 0, 1600, 40);
    hand.tapKeyWithControl(XK_F10);
    QElapsedTimer sinceStart;
    sinceStart.start();
    while (!hand.leftButtonDown() && sinceStart.elapsed() < 20000) {
        QTest::qSleep(1);
    }
    QVERIFY2(hand.leftButtonDown(), "no stroke under way 20 s after Ctrl+F10");
    QTest::qWait(300);   // well into the stroke
    paintProgram.sync(); // every event the server made so far is here
    paintProgram.collect();
    const QStringList pressesBefore = paintProgram.pressPositions();

    const pid_t pid = pid_t(murivo.processId());
    switch (end) {
    case End::F9:
        hand.tapKey(XK_F9);
        break;
    case End::Close:
        askToClose(hand, xcb_window_t(main.toULong()));
        break;
    case End::Term:
        ::kill(pid, SIGTERM);
        break;
    case End::Int:
        ::kill(pid, SIGINT);
        break;
    case End::Hup:
        ::kill(pid, SIGHUP);
        break;
    case End::Kill:
        ::kill(pid, SIGKILL);
        break;
    case End::Segv:
        ::kill(pid, SIGSEGV);
        break;
    case End::Abort:
        ::kill(pid, SIGABRT);
        break;
    case End::DisplayConnectionKilled:
        xcb_kill_client(hand.connection(), xcb_window_t(main.toULong()));
        hand.sync();
        break;
    }
    if (endsByItself) {
        // The run stops at its next row but one, with the button up (up for half a second on end: longer
        // than a stroke and its wait); the program goes on until it is closed.
        QElapsedTimer sinceDown;
        sinceDown.start();
        QElapsedTimer waited;
        waited.start();
        while (sinceDown.elapsed() < 500 && waited.elapsed() < 20000) {
            if (hand.leftButtonDown()) {
                sinceDown.restart();
            }
            QTest::qWait(5);
        }
        QVERIFY2(sinceDown.elapsed() >= 500, "the strokes go on 20 s after F9");
        QCOMPARE(murivo.state(), QProcess::Running);
        askToClose(hand, xcb_window_t(main.toULong()));
    }
    QVERIFY2(murivo.waitForFinished(10000), "the program still runs 10 s after its end");
    QTRY_VERIFY_WITH_TIMEOUT(ended(guardian), 5000);
    QVERIFY2(!hand.leftButtonDown(), "the left button is still down");
    paintProgram.sync();
    paintProgram.collect();
    const qsizetype after = paintProgram.pressPositions().size() - pressesBefore.size();
    QVERIFY2(after <= strokesAfter, qPrintable(QStringLiteral("%1 strokes after the end").arg(after)));
    // Every press let go, the last stroke's too, where it had got to.
    bool down = false;
    for (const ButtonEvent& event : paintProgram.events()) {
        QVERIFY2(event.press != down, qPrintable(paintProgram.log().join(QStringLiteral("; "))));
        down = event.press;
    }
    QVERIFY(!down);
    qInfo("exit status %d, code %d", int(murivo.exitStatus()), murivo.exitCode());
    switch (end) {
    case End::F9:
    case End::Close:
    case End::Term:
    case End::Int:
    case End::Hup:
        // Ended as closing the window ends it.
        QCOMPARE(murivo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(murivo.exitCode(), 0);
        break;
    default:
        break;
    }
}

MURIVO_X11_TEST_MAIN(TestStopSafety)
#include "test_stop_safety.moc"
