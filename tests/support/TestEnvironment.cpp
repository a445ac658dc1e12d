#include "tests/support/TestEnvironment.h"

#include <QByteArray>
#include <QtGlobal>

namespace murivo::test {

void leaveDesktopSession() {
    // A bus address that names no bus, rather than none: with no address libdbus tries the user bus in
    // XDG_RUNTIME_DIR and then starts dbus-launch.
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray(noBus));
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", QByteArray(noBus));
    qunsetenv("DBUS_STARTER_ADDRESS");
    qunsetenv("DBUS_STARTER_BUS_TYPE");
    // The accessibility bus: Qt finds it through the session bus or the X server, both private here;
    // other toolkits' accessibility libraries take this address first.
    qunsetenv("AT_SPI_BUS_ADDRESS");
    // Displays: the tests that need one start their own X server.
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("WAYLAND_SOCKET");
    // The desktop's name chooses Qt's platform theme (and with it dialogs, fonts and portals).
    for (const char* name :
         {"XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION",
          "KDE_FULL_SESSION", "KDE_SESSION_VERSION", "GNOME_DESKTOP_SESSION_ID", "QT_QPA_PLATFORMTHEME"}) {
        qunsetenv(name);
    }
}

} // namespace murivo::test
