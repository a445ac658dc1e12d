#pragma once

#include "tests/support/ChildProcess.h"

#include <QString>
#include <QTemporaryDir>

namespace murivo::test {

// A private D-Bus session bus for one test process, stopped when this goes out of scope.
// DBUS_SESSION_BUS_ADDRESS points at it while it runs, and at no bus again afterwards.
class DbusSession {
public:
    // Services: the system's session services start when called, as on a desktop; or none do, so that
    // only what the test itself starts is on the bus.
    enum class Services { Activatable, OnlyStarted };

    explicit DbusSession(Services services = Services::Activatable);
    ~DbusSession();
    DbusSession(const DbusSession&) = delete;
    DbusSession& operator=(const DbusSession&) = delete;

    bool running() const { return m_daemon.running() && !m_address.isEmpty(); }
    QString address() const { return m_address; }

private:
    QTemporaryDir m_folder;
    ChildProcess m_daemon;
    QString m_address;
};

} // namespace murivo::test
