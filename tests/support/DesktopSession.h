#pragma once

#include "tests/support/ChildProcess.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace murivo::test {

// What a real desktop of the tests (KdeDesktop, GnomeDesktop) runs in: a folder of its own, handed to the
// user nobody (compositors and their services will not run as root), with a runtime folder that is also
// the home, and a session bus of its own that every user may join (the desktop as nobody, the test as
// root). Construct before anything in the process uses D-Bus: DBUS_SESSION_BUS_ADDRESS points at it.
class DesktopSession {
public:
    // desktop: XDG_CURRENT_DESKTOP of the programs started ("KDE", "GNOME").
    explicit DesktopSession(QByteArray desktop);
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    // The frontend and PipeWire stop first, before the desktop's own programs: stopFront() at the start
    // of the desktop's destructor.
    void stopFront();
    DesktopSession& operator=(const DesktopSession&) = delete;

    bool running() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    QString folder() const { return m_folder.path(); }
    QString runtime() const { return m_runtime; }
    QByteArray bus() const { return m_bus; }

    // Writes a bus's configuration that lets every user in and allows everything, of the given type
    // ("session", "system"); false when that fails.
    static bool writeBusConfig(const QString& path, const QByteArray& type);
    // PipeWire and WirePlumber, for the desktop's screen casts; false (and error() says why) when they do
    // not start.
    bool startPipeWire();
    // The portal's frontend (xdg-desktop-portal) for this desktop, once its backend has taken the name
    // (org.freedesktop.impl.portal.desktop.NAME); false (and error() says why) when either is not there.
    // It runs as the test's own user: it asks the kernel about each caller, which another user may not.
    bool startPortalFrontend(const QString& backendName);
    // A file of the home, written and handed to nobody (its folders too); false when that fails.
    bool writeHomeFile(const QString& path, const QByteArray& contents);
    // Starts the command as nobody, in the session's home and runtime folder and on its bus, with the
    // further environment (NAME=value), waiting for its line on the pipe ("%fd" among its arguments).
    std::unique_ptr<ChildProcess> asNobody(const QList<QByteArray>& command,
                                           const QList<QByteArray>& environment = {},
                                           const QList<QByteArray>& before = {});
    // The same for a program that says nothing when it is ready: it is started at once, and what it
    // offers is to be waited for.
    std::unique_ptr<ChildProcess> startedAsNobody(const QList<QByteArray>& command,
                                                  const QList<QByteArray>& environment = {});
    // A program of the test's own user that says nothing when ready, with the further environment.
    static std::unique_ptr<ChildProcess> started(const QList<QByteArray>& command,
                                                 const QList<QByteArray>& environment = {});
    // Runs a short command as nobody (as setpriv does); true when it succeeded.
    static bool runAsNobody(const QStringList& command, int timeoutMs = 10000);

    // Waits (polling) until done() or timeoutMs has passed.
    static bool waitFor(const std::function<bool()>& done, int timeoutMs);
    // Whether a program holds the name on this process's session bus.
    static bool owned(const QString& name);
    // Started programs keep quiet unless MURIVO_DESKTOP_VERBOSE is set.
    static bool quiet();

private:
    QTemporaryDir m_folder;
    QByteArray m_desktop;
    QString m_runtime;
    QByteArray m_bus;
    std::unique_ptr<ChildProcess> m_daemon;
    std::unique_ptr<ChildProcess> m_pipewire;
    std::unique_ptr<ChildProcess> m_wireplumber;
    std::unique_ptr<ChildProcess> m_frontend;
    QString m_error;
};

} // namespace murivo::test
