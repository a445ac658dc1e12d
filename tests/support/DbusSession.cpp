#include "tests/support/DbusSession.h"

#include "tests/support/TestEnvironment.h"

namespace murivo::test {

DbusSession::DbusSession()
    // dbus-daemon writes the bus address once it accepts connections.
    : m_daemon({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=%fd"}) {
    if (m_daemon.running()) {
        m_address = QString::fromLatin1(m_daemon.readyLine());
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_daemon.readyLine());
    }
}

DbusSession::~DbusSession() {
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray(noBus));
}

} // namespace murivo::test
