#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

namespace murivo::test {

// The desktop portal on the test process's private session bus: the real frontend
// (xdg-desktop-portal) with a backend of ours (tests/tools/portal_backend) that answers as its
// arguments say and records every call it receives. The frontend finds the backend through a .portal
// file in a folder of its own (XDG_DESKTOP_PORTAL_DIR) for a desktop named "murivotest"
// (XDG_CURRENT_DESKTOP). Both stop when this goes out of scope.
class PortalDesktop {
public:
    static const QString remoteDesktop; // the backend interfaces a .portal file can offer
    static const QString screenCast;
    static const QString globalShortcuts;

    explicit PortalDesktop(const QStringList& backendArguments,
                           const QStringList& interfaces = {remoteDesktop, screenCast, globalShortcuts});
    ~PortalDesktop();
    PortalDesktop(const PortalDesktop&) = delete;
    PortalDesktop& operator=(const PortalDesktop&) = delete;

    bool running() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    // Every call the backend has received so far, in order (reads what it has said).
    QStringList calls();
    // Waits (up to timeoutMs) until the backend has received a call that starts with the prefix.
    bool waitForCall(const QString& prefix, int timeoutMs = 5000);
    // Sends the backend a command ("activate ID", "close").
    void command(const QString& line);

private:
    bool waitFor(const std::function<bool()>& done, int timeoutMs);
    void read();

    QTemporaryDir m_folder;
    QProcess m_backend;
    QProcess m_frontend;
    QByteArray m_pending;
    QStringList m_calls;
    bool m_ready = false;
    QString m_error;
};

} // namespace murivo::test
