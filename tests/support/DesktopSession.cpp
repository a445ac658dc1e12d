/*
 * Builds a throwaway desktop environment: a temporary folder owned by nobody, a private session
 * bus, and launchers for programs that use them. The constructor makes the folders, then the bus,
 * and stops at the first failure with m_error set, which is what running() reads. The launchers
 * wrap a command in other programs and hand the whole list to ChildProcess. startPipeWire() and
 * startPortalFrontend() build on them, polling with waitFor() for what the started program offers.
 */
#include "tests/support/DesktopSession.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace murivo::test {

namespace {

// setpriv replaces itself with the command that follows, so the process keeps its pid while
// changing user.
const QList<QByteArray> nobody{"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};

bool handToNobody(const QString& path) {
    const passwd* user = getpwnam("nobody");
    const group* users = getgrnam("nogroup");
    return user != nullptr && users != nullptr &&
           chown(QFile::encodeName(path).constData(), user->pw_uid, users->gr_gid) == 0;
}

// bash, not sh: the pipe's number may have two digits, which dash cannot redirect to.
const QList<QByteArray> sayReadyThenRun{"bash", "-c", "echo >&%fd; exec \"$0\" \"$@\""};

} // namespace

DesktopSession::DesktopSession(QByteArray desktop)
    : m_desktop(std::move(desktop)) {
    m_runtime = m_folder.filePath(QStringLiteral("runtime"));
    // The runtime folder is made before its parent is given away. Changing a file's owner needs
    // root, so an unprivileged test ends here with an error.
    if (!m_folder.isValid() || !QDir().mkdir(m_runtime) || !handToNobody(m_folder.path()) ||
        !handToNobody(m_runtime)) {
        m_error = QStringLiteral("cannot make the desktop's folders and hand them to the user nobody");
        return;
    }
    // QTemporaryDir makes its folder private to the owner; other users need to pass through it.
    // The runtime folder below stays closed to all but nobody, as programs expect of
    // XDG_RUNTIME_DIR.
    chmod(QFile::encodeName(m_folder.path()).constData(), 0755);
    chmod(QFile::encodeName(m_runtime).constData(), 0700);

    const QString config = m_folder.filePath(QStringLiteral("bus.conf"));
    if (!writeBusConfig(config, "session")) {
        m_error = QStringLiteral("cannot write the bus's configuration");
        return;
    }
    // m_bus is still empty at this point, so asNobody() passes no session bus address to the
    // daemon that is about to create it.
    m_daemon = asNobody({"dbus-daemon", "--nofork", "--nopidfile", "--print-address=%fd",
                         "--config-file=" + QFile::encodeName(config)});
    if (!m_daemon->running()) {
        m_error = QStringLiteral("the session bus did not start");
        return;
    }
    // With --print-address=%fd the ready line is the bus address itself. Later launches get it
    // from m_bus, and this process and started() get it from the environment.
    m_bus = m_daemon->readyLine();
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus);
}

// After this the members go in reverse order of declaration, so the bus daemon stops before its
// folder is removed.
DesktopSession::~DesktopSession() {
    stopFront();
}

// Stops the users before what they use: the frontend, then WirePlumber, then PipeWire. Resetting
// an empty pointer does nothing, so a second call, as from the destructor, is harmless.
void DesktopSession::stopFront() {
    m_frontend.reset();
    m_wireplumber.reset();
    m_pipewire.reset();
}

bool DesktopSession::writeBusConfig(const QString& path, const QByteArray& type) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write("<busconfig>\n  <type>" + type +
               "</type>\n  <listen>unix:tmpdir=/tmp</listen>\n"
               "  <auth>EXTERNAL</auth>\n  <policy context=\"default\">\n"
               "    <allow user=\"*\"/>\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n");
    file.close();
    // The file belongs to the test's user but is read by a daemon running as nobody, so it must be
    // readable by others whatever the umask.
    return chmod(QFile::encodeName(path).constData(), 0644) == 0;
}

bool DesktopSession::startPipeWire() {
    m_pipewire = startedAsNobody({"pipewire"});
    // running() tells only that the launching shell wrote its line. The socket in the runtime
    // folder shows that PipeWire itself is up, and WirePlumber is started only after that.
    if (!m_pipewire->running() ||
        !waitFor([this] { return QFileInfo::exists(m_runtime + QStringLiteral("/pipewire-0")); }, 10000)) {
        m_error = QStringLiteral("pipewire did not start");
        return false;
    }
    m_wireplumber = startedAsNobody({"wireplumber"});
    if (!m_wireplumber->running()) {
        m_error = QStringLiteral("wireplumber did not start");
        return false;
    }
    return true;
}

bool DesktopSession::startPortalFrontend(const QString& backendName) {
    // The backend must hold its name before the frontend starts; a timeout here is therefore
    // reported as the backend's failure, not the frontend's.
    if (!waitFor([&] { return owned(backendName); }, 20000)) {
        m_error = backendName + QStringLiteral(" is not on the bus (did its backend start?)");
        return false;
    }
    m_frontend =
        started({"/usr/libexec/xdg-desktop-portal", "--replace"}, {"XDG_CURRENT_DESKTOP=" + m_desktop});
    if (!m_frontend->running() ||
        !waitFor([] { return owned(QStringLiteral("org.freedesktop.portal.Desktop")); }, 20000)) {
        m_error = QStringLiteral("xdg-desktop-portal did not take its name on the bus");
        return false;
    }
    return true;
}

bool DesktopSession::writeHomeFile(const QString& path, const QByteArray& contents) {
    const QString full = m_runtime + QLatin1Char('/') + path;
    const QString folder = QFileInfo(full).path();
    if (!QDir().mkpath(folder)) {
        return false;
    }
    // Hands over each folder from the innermost outwards. For ".config/a/b.conf" that is
    // ".config/a", then ".config"; the runtime folder lacks the trailing slash and ends the loop,
    // being nobody's already.
    for (QString walk = folder; walk.startsWith(m_runtime + QLatin1Char('/'));
         walk = QFileInfo(walk).path()) {
        if (!handToNobody(walk)) {
            return false;
        }
    }
    QFile file(full);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size() &&
           (file.close(), true) && handToNobody(full);
}

// The order of the list matters: the words in before run first, still as the test's user, then env
// sets the variables, then setpriv drops to nobody, and the command comes last. A step that needs
// root therefore belongs in before.
std::unique_ptr<ChildProcess> DesktopSession::asNobody(const QList<QByteArray>& command,
                                                       const QList<QByteArray>& environment,
                                                       const QList<QByteArray>& before) {
    const QByteArray runtime = QFile::encodeName(m_runtime);
    QList<QByteArray> arguments = before;
    arguments += {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "XAUTHORITY", "HOME=" + runtime,
                  // The desktop's settings in its own home, not in the test's folders (which nobody
                  // may not read).
                  "XDG_CONFIG_HOME=" + runtime + "/.config", "XDG_CACHE_HOME=" + runtime + "/.cache",
                  "XDG_DATA_HOME=" + runtime + "/.local/share", "XDG_RUNTIME_DIR=" + runtime,
                  "XDG_CURRENT_DESKTOP=" + m_desktop, "XDG_SESSION_TYPE=wayland"};
    if (!m_bus.isEmpty()) {
        arguments << "DBUS_SESSION_BUS_ADDRESS=" + m_bus;
    }
    // Added after the defaults, so a variable named in both takes the caller's value.
    arguments += environment;
    arguments += nobody;
    arguments += command;
    return std::make_unique<ChildProcess>(arguments, quiet());
}

std::unique_ptr<ChildProcess> DesktopSession::startedAsNobody(const QList<QByteArray>& command,
                                                              const QList<QByteArray>& environment) {
    // bash takes the command's first word as $0 and the rest as $@, then execs them. The ready
    // line is written before that exec, so it does not show that the program works.
    return asNobody(sayReadyThenRun + command, environment);
}

std::unique_ptr<ChildProcess> DesktopSession::started(const QList<QByteArray>& command,
                                                      const QList<QByteArray>& environment) {
    QList<QByteArray> arguments{"env"};
    arguments += environment;
    arguments += sayReadyThenRun;
    arguments += command;
    return std::make_unique<ChildProcess>(arguments, quiet());
}

// Uses this process's environment, not the one asNobody() builds. A failed start, a timeout, a
// crash and a nonzero exit code all give false.
bool DesktopSession::runAsNobody(const QStringList& command, int timeoutMs) {
    QStringList arguments;
    for (const QByteArray& part : nobody) {
        arguments << QString::fromLatin1(part);
    }
    QProcess process;
    if (quiet()) {
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
    }
    process.start(arguments.takeFirst(), arguments + command);
    return process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

bool DesktopSession::waitFor(const std::function<bool()>& done, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so it is tried at least once even with a
    // timeout of 0. A done() that blocks can overrun the limit.
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

bool DesktopSession::owned(const QString& name) {
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    // A failed query yields false like an unowned name, so callers can simply keep polling.
    return bus != nullptr && bus->isServiceRegistered(name).value();
}

bool DesktopSession::quiet() {
    // A variable that is set but empty still counts as quiet.
    return qEnvironmentVariableIsEmpty("MURIVO_DESKTOP_VERBOSE");
}

} // namespace murivo::test
