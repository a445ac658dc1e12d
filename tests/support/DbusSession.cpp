/*
 * Runs dbus-daemon as a child process and publishes the address it reports through the
 * environment, so that later session bus connections in this process find it. The configuration is
 * written while m_daemon is being initialised, which works because m_folder is declared before it;
 * on destruction the reverse order stops the daemon before its folder goes.
 */
#include "tests/support/DbusSession.h"

#include "tests/support/TestEnvironment.h"

#include <QFile>

namespace murivo::test {

namespace {

// The daemon's arguments: the standard session configuration, or one that activates no service.
QList<QByteArray> daemonArguments(DbusSession::Services services, const QTemporaryDir& folder) {
    QList<QByteArray> arguments{"dbus-daemon", "--nofork", "--nopidfile", "--print-address=%fd"};
    if (services == DbusSession::Services::Activatable) {
        return arguments << "--session";
    }
    // This configuration names no service directory, so the daemon finds nothing to activate.
    const QString path = folder.filePath(QStringLiteral("session.conf"));
    QFile config(path);
    if (config.open(QIODevice::WriteOnly)) {
        config.write("<busconfig>\n"
                     "  <type>session</type>\n"
                     "  <listen>unix:tmpdir=/tmp</listen>\n"
                     "  <auth>EXTERNAL</auth>\n"
                     "  <policy context=\"default\">\n"
                     "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                     "    <allow eavesdrop=\"true\"/>\n"
                     "    <allow own=\"*\"/>\n"
                     "  </policy>\n"
                     "</busconfig>\n");
    }
    return arguments << "--config-file=" + QFile::encodeName(path);
}

} // namespace

DbusSession::DbusSession(Services services)
    // dbus-daemon writes the bus address once it accepts connections.
    : m_daemon(daemonArguments(services, m_folder)) {
    if (m_daemon.running()) {
        m_address = QString::fromLatin1(m_daemon.readyLine());
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_daemon.readyLine());
    }
}

DbusSession::~DbusSession() {
    // The variable changes before m_daemon is destroyed, so it stops naming the bus while the
    // daemon still runs.
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray(noBus));
}

} // namespace murivo::test
