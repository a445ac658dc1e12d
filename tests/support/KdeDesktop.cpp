#include "tests/support/KdeDesktop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace murivo::test {

namespace {

const QByteArray socketName = "murivo-kde";

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

bool owned(const QString& name) {
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    return bus != nullptr && bus->isServiceRegistered(name).value();
}

const QList<QByteArray> nobody{"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};

bool quiet() {
    return qEnvironmentVariableIsEmpty("MURIVO_KDE_VERBOSE");
}

} // namespace

KdeDesktop::KdeDesktop() {
    const passwd* user = getpwnam("nobody");
    const group* users = getgrnam("nogroup");
    if (!m_folder.isValid() || user == nullptr || users == nullptr) {
        m_error = QStringLiteral("no folder, or no user nobody, for KDE's desktop");
        return;
    }
    const QByteArray folder = QFile::encodeName(m_folder.path());
    m_runtime = m_folder.filePath(QStringLiteral("runtime"));
    const QByteArray runtime = QFile::encodeName(m_runtime);
    mkdir(runtime.constData(), 0700);
    if (chown(folder.constData(), user->pw_uid, users->gr_gid) != 0 ||
        chown(runtime.constData(), user->pw_uid, users->gr_gid) != 0) {
        m_error = QStringLiteral("cannot hand KDE's folders to the user nobody");
        return;
    }
    chmod(folder.constData(), 0755);
    // Plasma gives Ctrl+F10 and Ctrl+F7 to KWin's Present Windows; a user who wants them for Murivo gives
    // them up in System Settings (Shortcuts, KWin), which writes this.
    const QString config = m_runtime + QStringLiteral("/.config");
    mkdir(QFile::encodeName(config).constData(), 0700);
    QFile shortcuts(config + QStringLiteral("/kglobalshortcutsrc"));
    if (!shortcuts.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write KDE's shortcut settings");
        return;
    }
    shortcuts.write("[kwin]\n"
                    "ExposeAll=none,Ctrl+F10\tLaunch (C),Toggle Present Windows (All desktops)\n"
                    "ExposeClass=none,Ctrl+F7,Toggle Present Windows (Window class)\n");
    shortcuts.close();
    for (const QString& path : {config, shortcuts.fileName()}) {
        if (chown(QFile::encodeName(path).constData(), user->pw_uid, users->gr_gid) != 0) {
            m_error = QStringLiteral("cannot hand KDE's settings to the user nobody");
            return;
        }
    }

    // A bus that every user of the machine may join (KWin and the backend as nobody, the test as root).
    const QString busConfig = m_folder.filePath(QStringLiteral("bus.conf"));
    QFile file(busConfig);
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write the bus's configuration");
        return;
    }
    file.write("<busconfig>\n  <type>session</type>\n  <listen>unix:tmpdir=/tmp</listen>\n"
               "  <auth>EXTERNAL</auth>\n  <policy context=\"default\">\n"
               "    <allow user=\"*\"/>\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n");
    file.close();
    chmod(QFile::encodeName(busConfig).constData(), 0644);
    m_daemon = asNobody({"dbus-daemon", "--nofork", "--nopidfile", "--print-address=%fd",
                         "--config-file=" + QFile::encodeName(busConfig)},
                        {});
    if (!m_daemon->running()) {
        m_error = QStringLiteral("the session bus did not start");
        return;
    }
    m_bus = m_daemon->readyLine();
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus);

    // KWin from a copy of its own: the installed one carries a file capability (CAP_SYS_RESOURCE), and
    // where the bounding set lacks it (a container) the kernel refuses to start it at all.
    const QString kwin = m_folder.filePath(QStringLiteral("kwin_wayland"));
    if (!QFile::copy(QStringLiteral("/usr/bin/kwin_wayland"), kwin)) {
        m_error = QStringLiteral("kwin_wayland is not installed");
        return;
    }
    chmod(QFile::encodeName(kwin).constData(), 0755);
    // Started once XWayland is up, with its DISPLAY: says which display that is.
    m_kwin = asNobody({QFile::encodeName(kwin), "--virtual", "--output-count", "2", "--width", "1600",
                       "--height", "1000", "--xwayland", "--socket", socketName, "--no-lockscreen",
                       "bash -c 'echo \"$DISPLAY\" >&%fd'"},
                      {"KWIN_WAYLAND_NO_PERMISSION_CHECKS=1"});
    if (!m_kwin->running() || m_kwin->readyLine().isEmpty()) {
        m_error = QStringLiteral("kwin_wayland did not start");
        return;
    }
    const QByteArray display = m_kwin->readyLine();
    // XWayland lets in KWin's user only: this process's user too.
    QProcess xhost;
    QStringList arguments;
    for (const QByteArray& part : nobody) {
        arguments << QString::fromLatin1(part);
    }
    xhost.start(arguments.takeFirst(),
                arguments + QStringList{QStringLiteral("env"),
                                        QStringLiteral("DISPLAY=") + QString::fromLatin1(display),
                                        QStringLiteral("xhost"),
                                        QStringLiteral("+si:localuser:") +
                                            QString::fromLocal8Bit(getpwuid(geteuid())->pw_name)});
    if (!xhost.waitForFinished(10000) || xhost.exitCode() != 0) {
        m_error = QStringLiteral("XWayland would not let this user in (xhost)");
        return;
    }
    qputenv("DISPLAY", display);
    qputenv("WAYLAND_DISPLAY", socketName);
    qputenv("XDG_RUNTIME_DIR", runtime);
    qputenv("XDG_SESSION_TYPE", "wayland");
}

KdeDesktop::~KdeDesktop() {
    // The portal and its backend first, KWin last: each needs what comes after it.
    m_frontend.reset();
    m_backend.reset();
    m_wireplumber.reset();
    m_pipewire.reset();
    m_kwin.reset();
    m_daemon.reset();
}

std::unique_ptr<ChildProcess> KdeDesktop::asNobody(const QList<QByteArray>& command,
                                                   const QList<QByteArray>& environment) {
    const QByteArray runtime = QFile::encodeName(m_runtime);
    QList<QByteArray> arguments{"env",
                                "-u",
                                "DISPLAY",
                                "-u",
                                "WAYLAND_DISPLAY",
                                "HOME=" + runtime,
                                "XDG_RUNTIME_DIR=" + runtime,
                                "XDG_CURRENT_DESKTOP=KDE",
                                "XDG_SESSION_TYPE=wayland"};
    if (!m_bus.isEmpty()) {
        arguments << "DBUS_SESSION_BUS_ADDRESS=" + m_bus;
    }
    arguments += environment;
    arguments += nobody;
    arguments += command;
    return std::make_unique<ChildProcess>(arguments, quiet());
}

bool KdeDesktop::startPortal() {
    if (!running()) {
        return false;
    }
    // Programs that say nothing when they are ready: started at once, then waited for by what they offer.
    const auto started = [this](const QList<QByteArray>& command, const QList<QByteArray>& environment) {
        QList<QByteArray> wrapped{"bash", "-c", "echo >&%fd; exec \"$0\" \"$@\""};
        return asNobody(wrapped + command, environment);
    };
    m_pipewire = started({"pipewire"}, {});
    if (!m_pipewire->running() ||
        !waitFor([this] { return QFileInfo::exists(m_runtime + QStringLiteral("/pipewire-0")); }, 10000)) {
        m_error = QStringLiteral("pipewire did not start");
        return false;
    }
    m_wireplumber = started({"wireplumber"}, {});
    m_backend = started({"/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde"},
                        {"WAYLAND_DISPLAY=" + socketName, "QT_QPA_PLATFORM=wayland"});
    if (!m_wireplumber->running() || !m_backend->running() ||
        !waitFor([] { return owned(QStringLiteral("org.freedesktop.impl.portal.desktop.kde")); }, 20000)) {
        m_error = QStringLiteral("xdg-desktop-portal-kde did not take its name on the bus");
        return false;
    }
    m_frontend = std::make_unique<ChildProcess>(
        QList<QByteArray>{"env", "XDG_CURRENT_DESKTOP=KDE", "bash", "-c", "echo >&%fd; exec \"$0\" \"$@\"",
                          "/usr/libexec/xdg-desktop-portal", "--replace"},
        quiet());
    if (!m_frontend->running() ||
        !waitFor([] { return owned(QStringLiteral("org.freedesktop.portal.Desktop")); }, 20000)) {
        m_error = QStringLiteral("xdg-desktop-portal did not take its name on the bus");
        return false;
    }
    return true;
}

bool KdeDesktop::pressKeys(const QStringList& keys) const {
    QProcess press;
    QStringList arguments{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                          QStringLiteral("--clear-groups"), QStringLiteral(MURIVO_TEST_TOOLS "/kde_keys")};
    press.start(QStringLiteral("setpriv"), arguments + keys);
    return press.waitForFinished(10000) && press.exitStatus() == QProcess::NormalExit &&
           press.exitCode() == 0;
}

} // namespace murivo::test
