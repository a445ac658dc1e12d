// Ending the program during a run, as a user does it: the real program on a private X server, a picture
// loaded through its dialog, F10 pressed over another program's window, and then the main window
// closed the way a window manager closes it (Alt+F4 sends WM_DELETE_WINDOW), or destroyed outright by
// another program. The run stops at its next row and the process ends; the clicking does not go on
// without a window.
#include "tests/support/Pictures.h"
#include "tests/support/XClient.h"
#include "tests/support/XvfbServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

using namespace murivo;
using namespace murivo::test;

namespace {

constexpr std::uint32_t XK_F10 = 0xffc7;

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(20000);
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// The visible top-level windows of a process, by xdotool.
QStringList windowsOf(qint64 pid) {
    return run(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--pid", QString::number(pid)})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QPoint originOf(const QString& window) {
    const QString shell = run(QStringLiteral("xdotool"), {"getwindowgeometry", "--shell", window});
    const QRegularExpressionMatch x = QRegularExpression(QStringLiteral("X=(-?\\d+)")).match(shell);
    const QRegularExpressionMatch y = QRegularExpression(QStringLiteral("Y=(-?\\d+)")).match(shell);
    return {x.captured(1).toInt(), y.captured(1).toInt()};
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

// What a window manager sends when the user closes a window (Alt+F4, the close button).
void askToClose(const XClient& client, xcb_window_t window) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom(client.connection(), "WM_PROTOCOLS");
    message.data.data32[0] = atom(client.connection(), "WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(client.connection(), 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    client.sync();
}

} // namespace

class TestShutdown : public QObject {
    Q_OBJECT
private slots:
    void closingTheWindowDuringARunEndsTheProgram_data();
    void closingTheWindowDuringARunEndsTheProgram();
};

void TestShutdown::closingTheWindowDuringARunEndsTheProgram_data() {
    QTest::addColumn<bool>("destroyed");
    QTest::newRow("closed, as a window manager closes it") << false;
    // Any X client may destroy any window: then there is no window to come back to, ever.
    QTest::newRow("destroyed by another program (xdotool windowclose)") << true;
}

void TestShutdown::closingTheWindowDuringARunEndsTheProgram() {
    QFETCH(bool, destroyed);
    // 200 x 300 red pixels: about 270 s of clicking at 4.5 ms a click.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("long.bmp"));
    QVERIFY(imageOf(QStringList(300, QString(200, QLatin1Char('R')))).save(file, "BMP"));
    ClickRecorder paintProgram(200, 200, 200, 300);

    QProcess murivo;
    // This test program's environment: no session bus, so no tray and no notification service.
    murivo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Started in the picture's folder, where the dialog opens: only the file's name is typed. (Typed as a
    // whole path on a busy machine, the dialog's completion of the folder now and then took the Return
    // for the folder and opened it instead of the file.)
    murivo.setWorkingDirectory(dir.path());
    murivo.start(QStringLiteral(MURIVO_EXECUTABLE), {});
    QVERIFY(murivo.waitForStarted());
    QStringList windows;
    QTRY_VERIFY_WITH_TIMEOUT((windows = windowsOf(murivo.processId())).size() == 1,
                             60000); // slow under sanitizers
    const QString main = windows.constFirst();
    const QPoint origin = originOf(main);
    XClient hand;
    const auto clickAt = [&hand, origin](QPoint at) {
        hand.movePointer(origin.x() + at.x(), origin.y() + at.y());
        hand.clickButton(1);
    };

    // Load Picture (the button at (8, 16) in the panel at (0, 478)); the name typed into the dialog.
    clickAt({8 + 40, 478 + 16 + 12});
    QTRY_VERIFY_WITH_TIMEOUT((windows = windowsOf(murivo.processId())).size() == 2, 20000);
    const QString dialog = windows.constFirst() == main ? windows.constLast() : windows.constFirst();
    // The name is typed only once the dialog has the keyboard: on a busy machine it takes it late.
    QTRY_COMPARE_WITH_TIMEOUT(run(QStringLiteral("xdotool"), {"getwindowfocus"}), dialog, 20000);
    QTest::qWait(100);
    QCOMPARE(
        QProcess::execute(QStringLiteral("xdotool"), {"type", "--delay", "5", QStringLiteral("long.bmp")}),
        0);
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {"key", "Return"}), 0);
    QTRY_VERIFY_WITH_TIMEOUT(windowsOf(murivo.processId()).size() == 1, 20000);
    // Red picked from the picture at (80, 48); F10 over the other program.
    clickAt({80 + 5, 48 + 5});
    QTest::qWait(200);
    paintProgram.focus();
    hand.tapKey(XK_F10);
    QTRY_VERIFY_WITH_TIMEOUT((paintProgram.collect(), paintProgram.events().size() >= 20), 20000);

    QElapsedTimer sinceClose;
    sinceClose.start();
    if (destroyed) {
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {"windowclose", main}), 0);
    } else {
        askToClose(hand, xcb_window_t(main.toULong()));
    }
    QVERIFY2(murivo.waitForFinished(10000), "the program still runs 10 s after its window was closed");
    QCOMPARE(murivo.exitStatus(), QProcess::NormalExit);
    QCOMPARE(murivo.exitCode(), 0);
    paintProgram.collect();
    // The row under way (200 clicks) and at most the one after it.
    QVERIFY2(paintProgram.events().size() <= 2 * 2 * 200 + 2 * 200,
             qPrintable(QString::number(paintProgram.events().size())));
    QVERIFY(paintProgram.pairedPressRelease());
    qInfo("ended %lld ms after the close, %zu clicks received", sinceClose.elapsed(),
          paintProgram.events().size() / 2);
}

MURIVO_X11_TEST_MAIN(TestShutdown)
#include "test_shutdown.moc"
