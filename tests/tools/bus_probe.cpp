// A test program in miniature, for test_bus_environment: it starts its own X server, brings up a Qt
// application with a window and a tray icon on it, as the test programs do, and then says which buses Qt
// reached. With --private-bus it starts its own session bus first, as a test of D-Bus does.
//
//   session <0|1> <unique name>
//
// Built twice: bus_probe as every test program is built (leaving the desktop session before main()),
// and bus_probe_unconfined without that, as test programs were before.
#include "tests/support/DbusSession.h"
#include "tests/support/XvfbServer.h"

#include <QApplication>
#include <QDBusConnection>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <memory>
#include <optional>

int main(int argc, char** argv) {
    std::optional<murivo::test::DbusSession> bus;
    if (argc > 1 && qstrcmp(argv[1], "--private-bus") == 0) {
        bus.emplace();
        if (!bus->running()) {
            std::fprintf(stderr, "cannot start dbus-daemon\n");
            return 1;
        }
    }
    murivo::test::XvfbServer xvfb(640, 480);
    if (!xvfb.running()) {
        std::fprintf(stderr, "cannot start Xvfb: %s\n", qPrintable(xvfb.error()));
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QWidget window;
    window.show();
    QSystemTrayIcon tray(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon));
    tray.show();
    QTest::qWait(300);
    const QDBusConnection session = QDBusConnection::sessionBus();
    std::printf("session %d %s\n", session.isConnected() ? 1 : 0, qPrintable(session.baseService()));
    return 0;
}
