/*
 * Runs a headless GNOME Shell on a DesktopSession, with a system bus of its own, and points this
 * process's display variables at it. The constructor starts the bus and the shell and waits until
 * clients can connect; startPortal() then adds the accessibility bus, PipeWire, the portal backend
 * and the frontend, in that order. answerConsent() launches a helper script in the background, and
 * consentAnswered() collects its result. Failures while starting up leave their reason in m_error.
 */
#include "tests/support/GnomeDesktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace murivo::test {

namespace {

const QByteArray socketName = "murivo-gnome";

// The X display whose lock file names the process: mutter makes Xwayland's display with its own pid.
QByteArray displayOf(pid_t pid) {
    // The names begin with a dot, so they are listed only with QDir::Hidden.
    const QStringList locks =
        QDir(QStringLiteral("/tmp")).entryList({QStringLiteral(".X*-lock")}, QDir::Hidden | QDir::Files);
    for (const QString& lock : locks) {
        QFile file(QStringLiteral("/tmp/") + lock);
        if (file.open(QIODevice::ReadOnly) && file.readAll().trimmed().toLongLong() == pid) {
            // Drops ".X" in front and "-lock" behind: ".X12-lock" has 9 characters, so 2 are taken
            // from position 2, giving ":12".
            return ':' + lock.mid(2, lock.size() - 7).toLatin1();
        }
    }
    return {};
}

} // namespace

GnomeDesktop::GnomeDesktop() {
    if (!m_session.running()) {
        m_error = m_session.error();
        return;
    }
    const QString config = m_session.folder() + QStringLiteral("/system-bus.conf");
    if (!DesktopSession::writeBusConfig(config, "system")) {
        m_error = QStringLiteral("cannot write the system bus's configuration");
        return;
    }
    m_systemBus = m_session.asNobody({"dbus-daemon", "--nofork", "--nopidfile", "--print-address=%fd",
                                      "--config-file=" + QFile::encodeName(config)});
    if (!m_systemBus->running()) {
        m_error = QStringLiteral("the system bus did not start");
        return;
    }
    // The last list runs first, as the test's user: in a private mount namespace it covers
    // /run/systemd with an empty tmpfs, which the rest of the system does not see. The ready line
    // follows only if the mount worked, and says nothing yet about the shell. Each stage execs the
    // next, so pid() ends up being the shell's, which displayOf() relies on.
    m_shell =
        m_session.asNobody({"gnome-shell", "--headless", "--wayland", "--sm-disable", "--virtual-monitor",
                            "1600x1000", "--virtual-monitor", "1600x1000", "--wayland-display", socketName},
                           {"DBUS_SYSTEM_BUS_ADDRESS=" + m_systemBus->readyLine(),
                            "XDG_SESSION_DESKTOP=gnome", "GSETTINGS_BACKEND=keyfile"},
                           {"unshare", "--mount", "--propagation", "private", "bash", "-c",
                            "mount -t tmpfs tmpfs /run/systemd && echo >&%fd && exec \"$0\" \"$@\""});
    const QString runtime = m_session.runtime();
    QByteArray display;
    // Waits for the Wayland socket, the X lock file and the X authority file together, since the
    // variables set below need all three.
    if (!m_shell->running() ||
        !DesktopSession::waitFor(
            [&] {
                display = displayOf(m_shell->pid());
                return QFileInfo::exists(runtime + QLatin1Char('/') + QString::fromLatin1(socketName)) &&
                       !display.isEmpty() &&
                       !QDir(runtime)
                            .entryList({QStringLiteral(".mutter-Xwaylandauth.*")}, QDir::Hidden | QDir::Files)
                            .isEmpty();
            },
            20000)) {
        m_error = QStringLiteral("gnome-shell did not start");
        return;
    }
    // The list cannot be empty here, because the wait above succeeded only once it had an entry.
    const QString authority =
        QDir(runtime)
            .entryList({QStringLiteral(".mutter-Xwaylandauth.*")}, QDir::Hidden | QDir::Files)
            .first();
    qputenv("DISPLAY", display);
    qputenv("XAUTHORITY", QFile::encodeName(runtime + QLatin1Char('/') + authority));
    // This is a bare socket name, which clients look up inside XDG_RUNTIME_DIR, so the two
    // variables must be set together.
    qputenv("WAYLAND_DISPLAY", socketName);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    qputenv("XDG_SESSION_TYPE", "wayland");
}

GnomeDesktop::~GnomeDesktop() {
    if (m_consent.state() != QProcess::NotRunning) {
        m_consent.kill();
        m_consent.waitForFinished(2000);
    }
    // Clients stop before the servers they use: the portal frontend and PipeWire, the backend, the
    // accessibility bus, then the shell, and last the system bus whose address the shell was
    // given.
    m_session.stopFront();
    m_backend.reset();
    m_accessibility.reset();
    m_shell.reset();
    m_systemBus.reset();
}

bool GnomeDesktop::startPortal() {
    if (!running()) {
        return false;
    }
    // GNOME Shell starts in its overview: out of it, as after a first key press.
    QDBusMessage leave = QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    leave.setArguments({QStringLiteral("org.gnome.Shell"), QStringLiteral("OverviewActive"),
                        QVariant::fromValue(QDBusVariant(false))});
    // The call is repeated until it gets a normal reply; an error, such as the shell not being on
    // the bus yet, just means another try.
    if (!DesktopSession::waitFor(
            [&] { return QDBusConnection::sessionBus().call(leave).type() == QDBusMessage::ReplyMessage; },
            20000)) {
        m_error = QStringLiteral("gnome-shell did not leave its overview");
        return false;
    }
    m_accessibility = m_session.startedAsNobody({"/usr/libexec/at-spi-bus-launcher"});
    if (!m_accessibility->running() ||
        !DesktopSession::waitFor([] { return DesktopSession::owned(QStringLiteral("org.a11y.Bus")); },
                                 20000)) {
        m_error = QStringLiteral("the accessibility bus did not start");
        return false;
    }
    if (m_session.startPipeWire()) {
        // The backend is not checked here, as startPortalFrontend() waits for its bus name.
        m_backend = m_session.startedAsNobody({"/usr/libexec/xdg-desktop-portal-gnome"},
                                              {"WAYLAND_DISPLAY=" + socketName, "GSETTINGS_BACKEND=keyfile"});
        if (m_session.startPortalFrontend(QStringLiteral("org.freedesktop.impl.portal.desktop.gnome"))) {
            return true;
        }
    }
    // Reached when either PipeWire or the portal failed; the session holds the reason in both
    // cases.
    m_error = m_session.error();
    return false;
}

void GnomeDesktop::answerConsent() {
    // Merging the channels puts the script's error messages into the text consentAnswered()
    // returns.
    m_consent.setProcessChannelMode(QProcess::MergedChannels);
    m_consent.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral(MURIVO_TEST_SOURCES "/tools/gnome_consent.py"), QStringLiteral("60")});
}

bool GnomeDesktop::consentAnswered(QString* said) {
    // Blocks for up to 60 seconds if the script is still running; if it runs on after that, the
    // result is false.
    if (m_consent.state() != QProcess::NotRunning) {
        m_consent.waitForFinished(60000);
    }
    const bool done = m_consent.state() == QProcess::NotRunning &&
                      m_consent.exitStatus() == QProcess::NormalExit && m_consent.exitCode() == 0;
    // The output is handed over on failure too, so a test can show it. Reading consumes it, so a
    // later call does not return the same text again.
    if (said != nullptr) {
        *said = QString::fromUtf8(m_consent.readAll());
    }
    return done;
}

} // namespace murivo::test
