// Murivo stores nothing: the real program, with a home of its own that is empty at first (HOME and the
// XDG folders), a whole session that uses every feature as a user would (the open dialog twice, picking,
// offsets, F10 into another program, F7, F6, F9, F4 and its dialog, Ctrl+F7, Ctrl+F10, the readout, Draw
// on screen, Invert Colours, the About box), then closed. Afterwards the home is as empty as before, and
// so is every folder the program was given (Qt's file dialog, destroyed, writes its history to
// QtProject.conf in the configuration folder: it must not).
#include "tests/support/Pictures.h"
#include "tests/support/ProgramWindows.h"
#include "tests/support/XClient.h"
#include "tests/support/XvfbServer.h"

#include <QApplication>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

using namespace murivo;
using namespace murivo::test;

namespace {

constexpr std::uint32_t XK_Return = 0xff0d;
constexpr std::uint32_t XK_F4 = 0xffc1;
constexpr std::uint32_t XK_F6 = 0xffc3;
constexpr std::uint32_t XK_F7 = 0xffc4;
constexpr std::uint32_t XK_F9 = 0xffc6;
constexpr std::uint32_t XK_F10 = 0xffc7;

// The visible window of that title, or empty.
QString windowNamed(const QString& title) {
    return outputOf(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^" + title + "$"})
        .section(QLatin1Char('\n'), 0, 0);
}

// Waits for the window of that title to have the keyboard, taps the key, and waits for the window to go.
bool answer(XClient& hand, const QString& title, std::uint32_t key) {
    QString window;
    if (!QTest::qWaitFor([&] { return !(window = windowNamed(title)).isEmpty(); }, 20000) ||
        !QTest::qWaitFor([&] { return outputOf(QStringLiteral("xdotool"), {"getwindowfocus"}) == window; },
                         20000)) {
        return false;
    }
    QTest::qWait(100);
    hand.tapKey(key);
    return QTest::qWaitFor([&] { return windowNamed(title).isEmpty(); }, 20000);
}

// Everything under a folder, as paths from it.
QStringList everythingIn(const QString& folder) {
    QStringList found;
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        found << QDir(folder).relativeFilePath(entries.next());
    }
    return found;
}

} // namespace

class TestStoresNothing : public QObject {
    Q_OBJECT
private slots:
    void aWholeSessionLeavesItsHomeEmpty();
};

void TestStoresNothing::aWholeSessionLeavesItsHomeEmpty() {
    QTemporaryDir home;
    QTemporaryDir pictures;
    QVERIFY(imageOf({"RR.R", ".RRR"}).save(pictures.filePath(QStringLiteral("first.bmp")), "BMP"));
    QVERIFY(imageOf({"R.R", "RRR", "..R"}).save(pictures.filePath(QStringLiteral("second.bmp")), "BMP"));
    const QStringList picturesBefore = everythingIn(pictures.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
        environment.remove(QLatin1String(name)); // the folders in the home, where they are by default
    }
    XClient hand;
    ClickRecorder paintProgram(100, 40, 200, 100);
    RunningProgram program(QStringLiteral(MURIVO_EXECUTABLE), pictures.path(), environment);
    QVERIFY(!program.mainWindow().isEmpty());
    const auto clickAt = [&](QPoint at) { program.clickAt(hand, at); };
    const auto typeInto = [&](QPoint field, const QString& text) {
        clickAt(field);
        QProcess::execute(QStringLiteral("xdotool"), {"key", "ctrl+a"});
        QProcess::execute(QStringLiteral("xdotool"), {"type", text});
    };

    QVERIFY(program.loadPicture(hand, QStringLiteral("first.bmp")));
    QVERIFY(program.loadPicture(hand, QStringLiteral("second.bmp"))); // opens where the first was
    clickAt({80 + 0, 48 + 0});                                        // red
    typeInto({120 + 60, 478 + 28 + 10}, QStringLiteral("120"));       // Offset X
    typeInto({120 + 60, 478 + 76 + 10}, QStringLiteral("50"));        // Offset Y
    clickAt({376 + 5, 478 + 80 + 8});                                 // the readout, ticked
    paintProgram.focus();
    hand.movePointer(700, 900);
    hand.tapKey(XK_F10);
    QTRY_VERIFY_WITH_TIMEOUT((paintProgram.collect(), paintProgram.pressPositions().size() == 6), 20000);
    hand.tapKey(XK_F7);
    hand.tapKey(XK_F6);
    hand.tapKey(XK_F9);
    hand.tapKeyWithControl(XK_F7); // where it will land
    QTest::qWait(300);
    hand.tapKeyWithControl(XK_F10); // strokes
    QTest::qWait(500);
    hand.tapKey(XK_F4); // the Restore dialog, answered
    QVERIFY(answer(hand, QStringLiteral("Restore"), XK_Return));
    clickAt({376 + 5, 478 + 80 + 8});   // the readout, unticked
    clickAt({8 + 40, 478 + 93 + 12});   // Draw on screen
    clickAt({8 + 40, 478 + 62 + 12});   // Invert Colours
    clickAt({685 + 35, 478 + 98 + 12}); // About
    QString about;
    QTRY_VERIFY_WITH_TIMEOUT(!(about = windowNamed(QStringLiteral("About"))).isEmpty(), 20000);
    askToClose(hand, xcb_window_t(about.toULong()));
    QTRY_VERIFY_WITH_TIMEOUT(windowNamed(QStringLiteral("About")).isEmpty(), 20000);
    askToClose(hand, xcb_window_t(program.mainWindow().toULong()));
    QVERIFY(program.process().waitForFinished(20000));
    QCOMPARE(program.process().exitCode(), 0);

    QCOMPARE(everythingIn(home.path()).join(QStringLiteral(", ")), QString());
    QCOMPARE(everythingIn(pictures.path()), picturesBefore);
}

MURIVO_X11_TEST_MAIN(TestStoresNothing)
#include "test_stores_nothing.moc"
