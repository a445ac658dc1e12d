#include "tests/support/TestEnvironment.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <memory>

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

namespace {

std::unique_ptr<QTemporaryDir>& homeFolder() {
    static std::unique_ptr<QTemporaryDir> folder;
    return folder;
}

} // namespace

QString useHomeOfItsOwn() {
    if (!homeFolder()) {
        auto folder =
            std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/murivo-test-home-XXXXXX"));
        if (!folder->isValid()) {
            return {};
        }
        const QString home = folder->path();
        // The runtime folder must be the user's alone (0700), as a session's is; a temporary folder is.
        for (const char* name : {".config", ".cache", ".local/share", ".local/state", "runtime"}) {
            QDir(home).mkpath(QLatin1String(name));
        }
        QFile::setPermissions(home + QStringLiteral("/runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/.cache")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
        qputenv("XDG_STATE_HOME", QFile::encodeName(home + QStringLiteral("/.local/state")));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home + QStringLiteral("/runtime")));
        homeFolder() = std::move(folder);
    }
    return homeFolder()->path();
}

QString ownHome() {
    return homeFolder() ? homeFolder()->path() : QString();
}

} // namespace murivo::test
