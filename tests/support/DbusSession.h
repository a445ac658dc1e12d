#pragma once

#include "tests/support/ChildProcess.h"

#include <QString>

namespace murivo::test {

// A private D-Bus session bus for one test process, stopped when this goes out of scope.
// DBUS_SESSION_BUS_ADDRESS points at it while it runs, and at no bus again afterwards.
class DbusSession {
public:
    DbusSession();
    ~DbusSession();
    DbusSession(const DbusSession&) = delete;
    DbusSession& operator=(const DbusSession&) = delete;

    bool running() const { return m_daemon.running() && !m_address.isEmpty(); }
    QString address() const { return m_address; }

private:
    ChildProcess m_daemon;
    QString m_address;
};

} // namespace murivo::test
