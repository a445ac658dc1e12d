// Start-up on a Wayland session: the channels Murivo chooses for its clicks and keys, from what the
// session offers, seen from outside. The windows stay on X11 (a private Xvfb stands in for XWayland);
// the clicks must arrive at the sway witness, the portal's backend or the X11 recording window.
#include "platform/System.h"
#include "tests/support/DbusSession.h"
#include "tests/support/PortalDesktop.h"
#include "tests/support/SwayServer.h"
#include "tests/support/WaylandWitness.h"
#include "tests/support/XClient.h"
#include "tests/support/XvfbServer.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace murivo;
using namespace murivo::test;
using murivo::platform::Key;
using murivo::platform::Point;

namespace {

const std::string xwaylandOnly =
    "Murivo runs through XWayland here: its hotkeys may reach it only while one of "
    "its own windows has the focus.";
const std::string keysByDbus =
    "Murivo clicks into Wayland windows here, but its hotkeys reach it only while an "
    "X11 window has the focus: bind them in the desktop's keyboard settings to "
    "Murivo's D-Bus method (see the README).";

void click(platform::Pointer& pointer, Point at) {
    pointer.moveTo(at.x, at.y);
    pointer.leftDown();
    pointer.leftUp();
}

// What a desktop key binding runs: another program calling Murivo's method.
bool pressThroughDbus(const QString& key) {
    QProcess send;
    send.start(QStringLiteral("dbus-send"),
               {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                QStringLiteral("--type=method_call"), QStringLiteral("--dest=org.murivo.Murivo"),
                QStringLiteral("/org/murivo/Murivo"), QStringLiteral("org.murivo.Murivo.Press"),
                QStringLiteral("string:") + key});
    // Murivo answers on this thread: keep its event loop running meanwhile.
    const QDeadlineTimer deadline(5000);
    while (send.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        QTest::qWait(5);
    }
    return send.exitStatus() == QProcess::NormalExit && send.exitCode() == 0;
}

} // namespace

class WaylandStartupTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void aWlrootsCompositorTakesTheClicks();
    void thePortalTakesClicksAndKeysWhereThereIsNoVirtualPointer();
    void aBackendWithoutGlobalShortcutsLeavesTheKeysToX11AndTheDbusMethod();
    void aRefusedConsentSaysSoAndClicksGoOnThroughX11();
    void nothingOfWaylandMeansX11AsBefore();

private:
    QTemporaryDir m_runtime;
};

void WaylandStartupTest::init() {
    // A Wayland session whose compositor offers nothing to Murivo, unless a test starts one.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    qputenv("WAYLAND_DISPLAY", "wayland-none");
}

void WaylandStartupTest::cleanup() {
    qunsetenv("WAYLAND_DISPLAY");
}

void WaylandStartupTest::aWlrootsCompositorTakesTheClicks() {
    SwayServer sway;
    QVERIFY2(sway.running(), qPrintable(sway.error()));
    const std::unique_ptr<platform::System> system = platform::connectToDesktop();
    WaylandWitness witness(0);
    QVERIFY2(witness.ready(), qPrintable(witness.error()));
    QVERIFY(witness.waitForPointer());
    click(system->pointer(), {10, 20});
    QVERIFY(witness.waitForPresses(1));
    QCOMPARE(witness.pressPositions(), QStringList{QStringLiteral("10,20")});
    QVERIFY(!system->startupProblem());
    QCOMPARE(system->startupNotice().value().text, keysByDbus);

    // The readout: the X server does not see a Wayland window's pointer, so the last place moved to...
    QCOMPARE(system->pointer().position(), (Point{10, 20}));
    // ... until the pointer moves over X11 windows, where the X server sees it again.
    XClient hand;
    hand.movePointer(300, 400);
    hand.sync();
    QCOMPARE(system->pointer().position(), (Point{300, 400}));

    // The keys, by a desktop key binding that calls Murivo's method.
    QList<int> pressed;
    system->hotkeys().setPressedHandler([&](int id) { pressed << id; });
    QVERIFY(system->hotkeys().registerKey(1, Key::F10));
    QVERIFY(system->hotkeys().registerKey(4, Key::F6));
    QVERIFY(pressThroughDbus(QStringLiteral("F6")));
    QVERIFY(pressThroughDbus(QStringLiteral("F10")));
    QVERIFY(pressThroughDbus(QStringLiteral("F7"))); // not held now: nothing happens
    QVERIFY(!pressThroughDbus(QStringLiteral("F12")));
    QTRY_COMPARE(pressed, (QList<int>{4, 1}));
}

void WaylandStartupTest::thePortalTakesClicksAndKeysWhereThereIsNoVirtualPointer() {
    PortalDesktop portal({});
    QVERIFY2(portal.running(), qPrintable(portal.error()));
    const std::unique_ptr<platform::System> system = platform::connectToDesktop();
    QVERIFY(!system->startupProblem());
    QVERIFY(!system->startupNotice());
    click(system->pointer(), {10, 20});
    QVERIFY(portal.waitForCall(QStringLiteral("button 272 0")));
    QVERIFY(portal.calls().contains(QStringLiteral("motion 44 10,20")));
    QList<int> pressed;
    system->hotkeys().setPressedHandler([&](int id) { pressed << id; });
    QVERIFY(system->hotkeys().registerKey(2, Key::F9));
    portal.command(QStringLiteral("activate cancel"));
    QTRY_COMPARE(pressed, (QList<int>{2}));
}

void WaylandStartupTest::aBackendWithoutGlobalShortcutsLeavesTheKeysToX11AndTheDbusMethod() {
    // sway with KDE's backend installed beside it: the frontend picks KDE's for GlobalShortcuts, which
    // fails. That is no refusal: the grabs and the D-Bus method take the keys.
    PortalDesktop portal({QStringLiteral("--fail"), QStringLiteral("GlobalShortcuts")});
    QVERIFY2(portal.running(), qPrintable(portal.error()));
    const std::unique_ptr<platform::System> system = platform::connectToDesktop();
    QVERIFY(!system->startupProblem());
    QCOMPARE(system->startupNotice().value().text, keysByDbus);
    QList<int> pressed;
    system->hotkeys().setPressedHandler([&](int id) { pressed << id; });
    QVERIFY(system->hotkeys().registerKey(1, Key::F10));
    QVERIFY(pressThroughDbus(QStringLiteral("F10")));
    QTRY_COMPARE(pressed, (QList<int>{1}));
    click(system->pointer(), {10, 20});
    QVERIFY(portal.waitForCall(QStringLiteral("button 272 0")));
}

void WaylandStartupTest::aRefusedConsentSaysSoAndClicksGoOnThroughX11() {
    PortalDesktop portal({QStringLiteral("--start"), QStringLiteral("cancel")},
                         {PortalDesktop::remoteDesktop, PortalDesktop::screenCast});
    QVERIFY2(portal.running(), qPrintable(portal.error()));
    const std::unique_ptr<platform::System> system = platform::connectToDesktop();
    QCOMPARE(system->startupProblem().value(),
             std::string("Pointer control was not allowed: the request to control the pointer was cancelled, "
                         "so Murivo's clicks reach only X11 windows"));
    QCOMPARE(system->startupNotice().value().text, xwaylandOnly);
    ClickRecorder recorder(0, 0, 1600, 1000);
    click(system->pointer(), {30, 40});
    QTRY_VERIFY([&] {
        recorder.collect();
        return recorder.pressPositions().size() == 1;
    }());
    QCOMPARE(recorder.pressPositions(), QStringList{QStringLiteral("30,40")});
}

void WaylandStartupTest::nothingOfWaylandMeansX11AsBefore() {
    const std::unique_ptr<platform::System> system = platform::connectToDesktop();
    QVERIFY(!system->startupProblem());
    QCOMPARE(system->startupNotice().value().text, xwaylandOnly);
    ClickRecorder recorder(0, 0, 1600, 1000);
    click(system->pointer(), {50, 60});
    QTRY_VERIFY([&] {
        recorder.collect();
        return recorder.pressPositions().size() == 1;
    }());
    QCOMPARE(recorder.pressPositions(), QStringList{QStringLiteral("50,60")});
}

int main(int argc, char** argv) {
    DbusSession bus(DbusSession::Services::OnlyStarted);
    XvfbServer xvfb;
    if (!bus.running() || !xvfb.running()) {
        qCritical("cannot start a private bus and X server");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    WaylandStartupTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_wayland_startup.moc"
