// The desktop portals for real: xdg-desktop-portal on a private session bus, with a backend of ours
// in the place of GNOME's or KDE's that answers as each row says and records what reaches it.
#include "platform/wayland/PortalHotkeys.h"
#include "platform/wayland/PortalPointer.h"
#include "tests/support/DbusSession.h"
#include "tests/support/PortalDesktop.h"

#include <QCoreApplication>
#include <QRect>
#include <QTest>

#include <memory>

using namespace murivo;
using namespace murivo::test;
using murivo::platform::Key;
using murivo::platform::Modifiers;
using murivo::platform::Point;
using murivo::platform::Shortcut;
using murivo::platform::wayland::PointerNotAllowed;
using murivo::platform::wayland::PortalHotkeys;
using murivo::platform::wayland::PortalPointer;
using murivo::platform::wayland::PortalTimeouts;
using murivo::platform::wayland::Region;

namespace {

// Short enough for a test, long enough for a loaded machine; a person gets minutes.
const PortalTimeouts testTimeouts{5000, 2000, 5000};

// What the backend must see, in this order, before any pointer event. In the portal's interface
// device type 2 is the pointer and source type 1 a monitor; the monitors are needed because
// positions are given within a shared stream.
const QStringList conversation{
    QStringLiteral("RemoteDesktop.CreateSession"),
    QStringLiteral("RemoteDesktop.SelectDevices types=2"),
    QStringLiteral("ScreenCast.SelectSources types=1 multiple=true"),
    QStringLiteral("RemoteDesktop.Start"),
};

// Keeps the order and the duplicates of the calls, so the result can be compared as a sequence.
QStringList only(const QStringList& calls, const QStringList& prefixes) {
    QStringList kept;
    for (const QString& call : calls) {
        for (const QString& prefix : prefixes) {
            if (call.startsWith(prefix)) {
                kept << call;
                // Without this a call that fits two of the prefixes would be listed twice.
                break;
            }
        }
    }
    return kept;
}

} // namespace

// Each test that needs a desktop starts its own PortalDesktop as a local, so the recorded calls
// begin empty and the backend is gone again when the test ends.
class WaylandPortalTest : public QObject {
    Q_OBJECT

private slots:
    void pointerConversations_data();
    void pointerConversations();
    void aLongRunArrivesWholeAndInOrder();
    void aSessionTheDesktopClosesStopsTheClicksWithAMessage();
    void hotkeyConversations_data();
    void hotkeyConversations();
    void aBoundKeyPressedOnTheDesktopReachesItsHandler();
    void withoutAnyPortalThereIsNoPortalPointer();
};

void WaylandPortalTest::pointerConversations_data() {
    QTest::addColumn<QStringList>("backend");
    QTest::addColumn<QStringList>("interfaces");
    QTest::addColumn<QList<QRect>>("outputs"); // the desktop's monitors as Murivo knows them
    // The message, empty when pointer control is given; "none" when the channel is not there: no
    // pointer and no message, and received is every call that reaches the backend.
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QList<Point>>("clicks");
    QTest::addColumn<QStringList>("received"); // what reaches the backend after the conversation

    const QStringList all{PortalDesktop::remoteDesktop, PortalDesktop::screenCast};
    const QString fallback = QStringLiteral(", so Murivo's clicks reach only X11 windows");
    const QList<QRect> unknown;
    const QList<QRect> twoSideBySide{{0, 0, 1600, 1000}, {1600, 0, 1600, 1000}};
    const QStringList kdeStreams{
        "--stream",    "44:0,0,1600x1000", "--stream", "45:1600,0,1600x1000", "--stream-without-position",
        "--workspace", "3200x1000"};

    QTest::newRow("allowed, one monitor")
        << QStringList() << all << unknown << QString() << QList<Point>{{10, 20}, {1599, 999}, {-5, 2000}}
        << QStringList{// the first move twice: a new device may lose what follows its first event
                       "motion 44 10,20",    "motion 44 10,20", "button 272 1", "button 272 0",
                       "motion 44 1599,999", "button 272 1",    "button 272 0", "motion 44 0,999",
                       "button 272 1",       "button 272 0"};
    QTest::newRow("two monitors, two streams")
        << QStringList{"--stream", "44:0,0,1600x1000", "--stream", "45:1600,200,800x600"} << all << unknown
        << QString() << QList<Point>{{1700, 300}, {1650, 900}, {1900, 100}, {100, 100}}
        << QStringList{"motion 45 100,100",  "motion 45 100,100", "button 272 1",      "button 272 0",
                       "motion 44 1599,900", "button 272 1",      "button 272 0",      "motion 45 300,0",
                       "button 272 1",       "button 272 0",      "motion 44 100,100", "button 272 1",
                       "button 272 0"};
    QTest::newRow("a single stream without a position")
        << QStringList{"--stream", "7:0,0,800x600", "--stream-without-position"} << all << unknown
        << QString() << QList<Point>{{900, 10}}
        << QStringList{"motion 7 799,10", "motion 7 799,10", "button 272 1", "button 272 0"};
    QTest::newRow("cancelled in the dialog")
        << QStringList{"--start", "cancel"} << all << unknown
        << QStringLiteral(
               "Pointer control was not allowed: the request to control the pointer was cancelled") +
               fallback
        << QList<Point>{} << QStringList{"Session.Close"};
    QTest::newRow("allowed, but no pointer granted")
        << QStringList{"--devices", "1"} << all << unknown
        << QStringLiteral("Pointer control was not allowed: the desktop granted no pointer") + fallback
        << QList<Point>{} << QStringList{"Session.Close"};
    QTest::newRow("allowed, but no monitor shared")
        << QStringList{"--stream", "3:0,0,0x0"} << all << unknown
        << QStringLiteral("Pointer control was not allowed: the desktop shared no monitor to point on") +
               fallback
        << QList<Point>{} << QStringList{"Session.Close"};
    QTest::newRow("nobody answers the dialog")
        << QStringList{"--start", "silent"} << all << unknown
        << QStringLiteral("Pointer control was not allowed: the desktop did not answer (no consent)") +
               fallback
        << QList<Point>{} << QStringList{"Request.Close", "Session.Close"};
    QTest::newRow("a portal without remote desktop")
        << QStringList() << QStringList{PortalDesktop::globalShortcuts} << unknown << QStringLiteral("none")
        << QList<Point>{} << QStringList();
    // The channel is not there, though the desktop has a portal: the frontend answers a backend's D-Bus
    // error, or its death, as a request ended "some other way" (response 2). No refusal: the clicks go
    // to the next channel.
    QTest::newRow("the backend ends the request some other way")
        << QStringList{"--start", "refuse"} << all << unknown << QStringLiteral("none") << QList<Point>{}
        << conversation + QStringList{"Session.Close"};
    QTest::newRow("the backend answers with a D-Bus error")
        << QStringList{"--fail", "RemoteDesktop"} << all << unknown << QStringLiteral("none")
        << QList<Point>{} << QStringList{"RemoteDesktop.CreateSession failed", "Session.Close"};
    QTest::newRow("the backend dies while the user is asked")
        << QStringList{"--die-on", "RemoteDesktop.Start"} << all << unknown << QStringLiteral("none")
        << QList<Point>{} << QStringList{conversation.mid(0, 3) + QStringList{"RemoteDesktop.Start died"}};
    // KDE: every monitor a stream of its size without a position, moves on any of them landing on one
    // monitor; asked again for one source, one stream of the whole desktop, placed by its size.
    QTest::newRow("streams without positions, then one of the whole desktop")
        << kdeStreams << all << twoSideBySide << QString() << QList<Point>{{1700, 300}, {10, 999}, {3199, 0}}
        << QStringList{"Session.Close",
                       "RemoteDesktop.CreateSession",
                       "RemoteDesktop.SelectDevices types=2",
                       "ScreenCast.SelectSources types=1 multiple=false",
                       "RemoteDesktop.Start",
                       "motion 90 1700,300",
                       "motion 90 1700,300",
                       "button 272 1",
                       "button 272 0",
                       "motion 90 10,999",
                       "button 272 1",
                       "button 272 0",
                       "motion 90 3199,0",
                       "button 272 1",
                       "button 272 0"};
    QTest::newRow("a stream without a position on the one monitor of its size")
        << QStringList{"--stream", "7:0,0,800x600", "--stream-without-position"} << all
        << QList<QRect>{{0, 0, 1600, 1000}, {1600, 100, 800, 600}} << QString() << QList<Point>{{1610, 150}}
        << QStringList{"motion 7 10,50", "motion 7 10,50", "button 272 1", "button 272 0"};
    QTest::newRow("streams that cannot be placed")
        << QStringList{"--stream", "7:0,0,800x600", "--stream-without-position", "--workspace", "1000x700"}
        << all << twoSideBySide
        << QStringLiteral("Pointer control was not possible: the desktop shared its monitors without saying "
                          "where they are") +
               fallback
        << QList<Point>{}
        << QStringList{"Session.Close",
                       "RemoteDesktop.CreateSession",
                       "RemoteDesktop.SelectDevices types=2",
                       "ScreenCast.SelectSources types=1 multiple=false",
                       "RemoteDesktop.Start",
                       "Session.Close"};
}

void WaylandPortalTest::pointerConversations() {
    QFETCH(QStringList, backend);
    QFETCH(QStringList, interfaces);
    QFETCH(QList<QRect>, outputs);
    QFETCH(QString, refusal);
    QFETCH(QList<Point>, clicks);
    QFETCH(QStringList, received);

    PortalDesktop portal(backend, interfaces);
    QVERIFY2(portal.running(), qPrintable(portal.error()));
    std::vector<Region> monitors;
    for (const QRect& output : outputs) {
        monitors.push_back(Region{output.x(), output.y(), output.width(), output.height()});
    }
    std::unique_ptr<PortalPointer> pointer;
    QString message;
    try {
        pointer = PortalPointer::connect(testTimeouts, monitors);
    } catch (const PointerNotAllowed& error) {
        message = QString::fromStdString(error.what());
    }
    if (refusal == QLatin1String("none")) {
        QVERIFY(!pointer);
        QVERIFY(message.isEmpty());
        if (!received.isEmpty()) {
            QVERIFY(portal.waitForCall(received.last()));
        }
        QTest::qWait(100);
        QStringList calls = portal.calls();
        QStringList expected = received;
        calls.sort(); // the closing calls may come in either order
        expected.sort();
        QCOMPARE(calls.join(QLatin1Char('|')), expected.join(QLatin1Char('|')));
        return;
    }
    QCOMPARE(message, refusal);
    QCOMPARE(bool(pointer), refusal.isEmpty());
    for (const Point& click : clicks) {
        pointer->moveTo(click.x, click.y);
        pointer->leftDown();
        pointer->leftUp();
        QCOMPARE(pointer->position(), click);
    }
    if (!received.isEmpty()) {
        QVERIFY(portal.waitForCall(received.last()));
    }
    QTest::qWait(100);
    const QStringList calls = portal.calls();
    QCOMPARE(calls.mid(0, conversation.size()), conversation);
    const QStringList after = calls.mid(conversation.size());
    // A conversation asked anew, then the clicks.
    QCOMPARE(only(after, {"RemoteDesktop", "ScreenCast", "motion", "button"}),
             only(received, {"RemoteDesktop", "ScreenCast", "motion", "button"}));
    // The frontend hands the closing calls on from threads of its own, so they may reach the backend in
    // either order; which of them arrive is what counts.
    QStringList closed = only(after, {"Session", "Request"});
    QStringList expectedClosed = only(received, {"Session", "Request"});
    closed.sort();
    expectedClosed.sort();
    QCOMPARE(closed, expectedClosed);
}

void WaylandPortalTest::aLongRunArrivesWholeAndInOrder() {
    PortalDesktop portal({});
    QVERIFY2(portal.running(), qPrintable(portal.error()));
    std::unique_ptr<PortalPointer> pointer = PortalPointer::connect(testTimeouts);
    QVERIFY(pointer);
    QStringList expected{QStringLiteral("motion 44 0,0")}; // the first move, twice
    for (int i = 0; i < 3000; ++i) {
        // Integer division from left to right: y is 0 for the first 1600 clicks and 7 for the
        // rest, and x starts again at 0. No two clicks share a place, so a lost or swapped one
        // shows in the list.
        const Point at{i % 1600, i / 1600 * 7};
        pointer->moveTo(at.x, at.y);
        pointer->leftDown();
        pointer->leftUp();
        expected << QStringLiteral("motion 44 %1,%2").arg(at.x).arg(at.y) << QStringLiteral("button 272 1")
                 << QStringLiteral("button 272 0");
    }
    // The last move: i is 2999, which gives x 1399 and y 7.
    QVERIFY(portal.waitForCall(QStringLiteral("motion 44 1399,7")));
    // The last press and release may still be on their way, so the count is waited for: 3 events
    // for each of 3000 clicks and the doubled first move, 9001 in all. The contents are compared
    // only after that.
    QTRY_COMPARE_WITH_TIMEOUT(only(portal.calls(), {"motion", "button"}).size(), expected.size(), 5000);
    QCOMPARE(only(portal.calls(), {"motion", "button"}), expected);
}

void WaylandPortalTest::aSessionTheDesktopClosesStopsTheClicksWithAMessage() {
    PortalDesktop portal({});
    QVERIFY2(portal.running(), qPrintable(portal.error()));
    std::unique_ptr<PortalPointer> pointer = PortalPointer::connect(testTimeouts);
    QVERIFY(pointer);
    pointer->moveTo(5, 5);
    pointer->leftDown();
    pointer->leftUp();
    portal.command(QStringLiteral("close")); // the user stops the sharing from the desktop's own menu
    QString message;
    // News of the closing takes time to reach the pointer, and clicks made before it may still go
    // through. So the whole click is tried anew at each check until one throws; the lambda is
    // called on the spot and tells whether a message has been caught.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            try {
                pointer->moveTo(6, 6);
                pointer->leftDown();
                pointer->leftUp();
            } catch (const std::exception& error) {
                message = QString::fromStdString(error.what());
            }
            return !message.isEmpty();
        }(),
        5000);
    QCOMPARE(message, QStringLiteral("Pointer control has ended: the desktop closed Murivo's remote-control "
                                     "session (start Murivo again to ask for it anew)"));
}

// The eight keys under the ids the main window gives them: the five bare ones, then three with Ctrl.
const std::vector<std::pair<int, Shortcut>> mainWindowKeys{{1, Key::F10},
                                                           {2, Key::F9},
                                                           {3, Key::F7},
                                                           {4, Key::F6},
                                                           {5, Key::F4},
                                                           {6, {Key::F10, Modifiers::Control}},
                                                           {7, {Key::F6, Modifiers::Control}},
                                                           {8, {Key::F7, Modifiers::Control}}};

void WaylandPortalTest::hotkeyConversations_data() {
    QTest::addColumn<QStringList>("backend");
    QTest::addColumn<QStringList>("interfaces");
    QTest::addColumn<bool>("portal");
    QTest::addColumn<QList<int>>("registered"); // the ids whose key was bound
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QStringList>("received"); // where there is no portal channel: what reached the backend

    const QStringList all{PortalDesktop::globalShortcuts};
    QTest::newRow("all bound") << QStringList() << all << true << QList<int>{1, 2, 3, 4, 5, 6, 7, 8}
                               << QString() << QStringList();
    QTest::newRow("F6 refused (another program has it)")
        << QStringList{"--refuse-shortcut", "resume"} << all << true << QList<int>{1, 2, 3, 5, 6, 7, 8}
        << QString() << QStringList();
    QTest::newRow("Ctrl+F7 refused") << QStringList{"--refuse-shortcut", "show-landing"} << all << true
                                     << QList<int>{1, 2, 3, 4, 5, 6, 7} << QString() << QStringList();
    QTest::newRow("cancelled in the dialog")
        << QStringList{"--shortcuts", "cancel"} << all << true << QList<int>{}
        << QStringLiteral("The desktop's request to bind Murivo's hotkeys was cancelled: no hotkey is bound.")
        << QStringList();
    QTest::newRow("nobody answers the dialog")
        << QStringList{"--shortcuts", "silent"} << all << true << QList<int>{}
        << QStringLiteral("The desktop did not answer Murivo's request for its hotkeys: no hotkey is bound.")
        << QStringList();
    QTest::newRow("a portal without global shortcuts")
        << QStringList() << QStringList{PortalDesktop::remoteDesktop, PortalDesktop::screenCast} << false
        << QList<int>{} << QString() << QStringList();
    // A desktop with more than one backend, whose chosen one lacks the interface (sway beside KDE's
    // portal) or dies: no portal channel, and no refusal either.
    QTest::newRow("the backend answers with a D-Bus error")
        << QStringList{"--fail", "GlobalShortcuts"} << all << false << QList<int>{} << QString()
        << QStringList{"GlobalShortcuts.CreateSession failed"};
    QTest::newRow("the backend dies while the user is asked")
        << QStringList{"--die-on", "GlobalShortcuts.BindShortcuts"} << all << false << QList<int>{}
        << QString() << QStringList{"GlobalShortcuts.BindShortcuts died"};
}

void WaylandPortalTest::hotkeyConversations() {
    QFETCH(QStringList, backend);
    QFETCH(QStringList, interfaces);
    QFETCH(bool, portal);
    QFETCH(QList<int>, registered);
    QFETCH(QString, refusal);
    QFETCH(QStringList, received);

    PortalDesktop desktop(backend, interfaces);
    QVERIFY2(desktop.running(), qPrintable(desktop.error()));
    std::unique_ptr<PortalHotkeys> hotkeys = PortalHotkeys::connect(testTimeouts);
    QCOMPARE(bool(hotkeys), portal);
    if (!portal) {
        QStringList calls;
        for (const QString& call : desktop.calls()) {
            // The frontend may close the session itself after a failure: what counts is how the backend
            // ended.
            if (call.endsWith(QLatin1String(" failed")) || call.endsWith(QLatin1String(" died"))) {
                calls << call;
            }
        }
        QCOMPARE(calls, received);
        return;
    }
    QCOMPARE(QString::fromStdString(hotkeys->refusal()), refusal);
    QList<int> taken;
    for (const auto& [id, key] : mainWindowKeys) {
        if (hotkeys->registerKey(id, key)) {
            taken << id;
        }
    }
    QCOMPARE(taken, registered);
    // The shortcuts are named in CreateSession already (Plasma binds only those), under a fixed token.
    const QStringList calls = desktop.calls();
    QCOMPARE(calls.value(0), QStringLiteral("GlobalShortcuts.CreateSession "
                                            "shortcuts=start,cancel,pause,resume,restore-row,start-strokes,"
                                            "resume-strokes,show-landing,check-drawing token=murivo"));
    QCOMPARE(calls.value(1),
             QStringLiteral("GlobalShortcuts.BindShortcuts start:F10 cancel:F9 pause:F7 "
                            "resume:F6 restore-row:F4 start-strokes:CTRL+F10 "
                            "resume-strokes:CTRL+F6 show-landing:CTRL+F7 check-drawing:CTRL+F11"));
}

void WaylandPortalTest::aBoundKeyPressedOnTheDesktopReachesItsHandler() {
    PortalDesktop desktop({}, {PortalDesktop::globalShortcuts});
    QVERIFY2(desktop.running(), qPrintable(desktop.error()));
    std::unique_ptr<PortalHotkeys> hotkeys = PortalHotkeys::connect(testTimeouts);
    QVERIFY(hotkeys);
    for (const auto& [id, key] : mainWindowKeys) {
        QVERIFY(hotkeys->registerKey(id, key));
    }
    QList<int> pressed;
    // The handler gets the id given to registerKey(), not the portal's name for the shortcut.
    hotkeys->setPressedHandler([&](int id) { pressed << id; });
    desktop.command(QStringLiteral("activate resume"));
    desktop.command(QStringLiteral("activate start"));
    desktop.command(QStringLiteral("activate start-strokes"));
    desktop.command(QStringLiteral("activate show-landing"));
    // The names sent stand for F6, F10, Ctrl+F10 and Ctrl+F7, so the ids are 4, 1, 6 and 8, in the
    // order of sending and not of registering. The macro keeps the event loop running, which lets
    // the signals in.
    QTRY_COMPARE_WITH_TIMEOUT(pressed, (QList<int>{4, 1, 6, 8}), 5000);
    // A key given back does nothing any more, though the desktop still sends it.
    hotkeys->unregisterKey(3);
    desktop.command(QStringLiteral("activate pause"));
    // Serves as the end mark: "pause" was sent before it, so once id 2 has come, an id 3 that
    // still got through would stand in front of it in the list.
    desktop.command(QStringLiteral("activate cancel"));
    QTRY_COMPARE_WITH_TIMEOUT(pressed, (QList<int>{4, 1, 6, 8, 2}), 5000);
}

void WaylandPortalTest::withoutAnyPortalThereIsNoPortalPointer() {
    // Nothing owns the portal's name, and the bus starts nothing: the calls fail at once.
    QVERIFY(!PortalPointer::connect(testTimeouts));
    // A missing portal gives null here as well, with no exception, so a caller can turn to another
    // channel.
    QVERIFY(!PortalHotkeys::connect(testTimeouts));
}

int main(int argc, char** argv) {
    // The private bus must be there before the application and the tests use D-Bus, and it
    // outlives both. It starts no services by itself; otherwise the machine's own portal could
    // answer in the test that expects none.
    DbusSession bus(DbusSession::Services::OnlyStarted);
    if (!bus.running()) {
        qCritical("cannot start a private D-Bus session bus");
        return 1;
    }
    QCoreApplication app(argc, argv);
    WaylandPortalTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_wayland_portal.moc"
