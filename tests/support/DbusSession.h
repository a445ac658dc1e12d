#pragma once

#include <QString>

#include <sys/types.h>

namespace murivo::test {

// A private D-Bus session bus for one test process, stopped when this goes out of scope.
// DBUS_SESSION_BUS_ADDRESS points at it while it runs.
class DbusSession {
public:
    DbusSession();
    ~DbusSession();
    DbusSession(const DbusSession&) = delete;
    DbusSession& operator=(const DbusSession&) = delete;

    bool running() const { return m_pid > 0; }
    QString address() const { return m_address; }

private:
    pid_t m_pid = -1;
    QString m_address;
};

} // namespace murivo::test
