/*
 * Brings up a portal backend and then the real frontend, and turns the backend's standard output
 * into a list of calls. Construction goes step by step, and the first step that fails leaves its
 * reason in m_error and skips the rest. After that, the waits read the output line by line through
 * one shared loop, which also keeps Qt's events going. Destruction stops both processes and waits
 * for their bus names to go.
 */
#include "tests/support/PortalDesktop.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

namespace murivo::test {

namespace {

const QString backendName = QStringLiteral("org.freedesktop.impl.portal.desktop.murivotest");
const QString frontendName = QStringLiteral("org.freedesktop.portal.Desktop");

bool owned(const QString& name) {
    // The interface is null when there is no session bus connection; that counts as not owned.
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    return bus != nullptr && bus->isServiceRegistered(name).value();
}

// Asks politely first and kills only after 3 seconds. A process that was never started is left
// alone, so this also works after a constructor that gave up early.
void stop(QProcess& process) {
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished(3000);
        }
    }
}

} // namespace

const QString PortalDesktop::remoteDesktop = QStringLiteral("org.freedesktop.impl.portal.RemoteDesktop");
const QString PortalDesktop::screenCast = QStringLiteral("org.freedesktop.impl.portal.ScreenCast");
const QString PortalDesktop::globalShortcuts = QStringLiteral("org.freedesktop.impl.portal.GlobalShortcuts");

PortalDesktop::PortalDesktop(const QStringList& backendArguments, const QStringList& interfaces) {
    QFile portal(m_folder.filePath(QStringLiteral("murivotest.portal")));
    if (!m_folder.isValid() || !portal.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write the .portal file");
        return;
    }
    // The interfaces become one list with a semicolon after each, as in "A;B;". UseIn has to match
    // the XDG_CURRENT_DESKTOP set for the frontend below.
    portal.write("[portal]\nDBusName=" + backendName.toUtf8() +
                 "\nInterfaces=" + interfaces.join(QLatin1Char(';')).toUtf8() + ";\nUseIn=murivotest\n");
    portal.close();

    // Only the error channel is passed on; standard output stays readable here, since it carries
    // "ready" and the calls.
    m_backend.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_backend.start(QStringLiteral(MURIVO_TEST_TOOLS "/portal_backend"),
                    QStringList{QStringLiteral("--name"), backendName} + backendArguments);
    if (!waitFor([this] { return m_ready; }, 10000)) {
        m_error = QStringLiteral("the portal backend did not start");
        return;
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DESKTOP_PORTAL_DIR"), m_folder.path());
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("murivotest"));
    m_frontend.setProcessEnvironment(environment);
    if (qEnvironmentVariableIsEmpty("MURIVO_PORTAL_VERBOSE")) {
        m_frontend.setStandardOutputFile(QProcess::nullDevice());
        m_frontend.setStandardErrorFile(QProcess::nullDevice());
    } else {
        m_frontend.setProcessChannelMode(QProcess::ForwardedChannels);
    }
    m_frontend.start(QStringLiteral("/usr/libexec/xdg-desktop-portal"),
                     {QStringLiteral("--replace"), QStringLiteral("--verbose")});
    if (!m_frontend.waitForStarted(5000)) {
        m_error = QStringLiteral("xdg-desktop-portal did not start (is it installed?)");
        return;
    }
    // A started process need not own its bus name yet, and calls to the portal need the name, so
    // it is polled every 20 ms.
    const QDeadlineTimer deadline(10000);
    while (!owned(frontendName)) {
        if (deadline.hasExpired() || m_frontend.state() == QProcess::NotRunning) {
            m_error = QStringLiteral("xdg-desktop-portal did not take its name on the bus");
            return;
        }
        QThread::msleep(20);
    }
}

PortalDesktop::~PortalDesktop() {
    stop(m_frontend);
    stop(m_backend);
    // The next test's portal must not meet this one's names.
    const QDeadlineTimer deadline(5000);
    while ((owned(frontendName) || owned(backendName)) && !deadline.hasExpired()) {
        QThread::msleep(20);
    }
}

void PortalDesktop::read() {
    m_pending += m_backend.readAllStandardOutput();
    qsizetype end = 0;
    // Output arrives in arbitrary pieces, so only whole lines are taken: after "ready\nSta" the
    // "Sta" stays in m_pending until its newline comes. Decoding whole lines also keeps a
    // multi-byte character from being split.
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_pending.left(end));
        m_pending.remove(0, end + 1);
        if (line == QLatin1String("ready")) {
            m_ready = true;
        } else {
            m_calls << line;
        }
    }
}

bool PortalDesktop::waitFor(const std::function<bool()>& done, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    read();
    // The condition is tested before the deadline and the process state, so output already read
    // still counts when the backend has just exited.
    while (!done()) {
        if (deadline.hasExpired() || m_backend.state() == QProcess::NotRunning) {
            return false;
        }
        // Short slices let Qt's events run between reads: with 10000 ms left it waits up to 50,
        // with 20 left up to 20, and never less than 1.
        m_backend.waitForReadyRead(int(std::max<qint64>(1, std::min<qint64>(50, deadline.remainingTime()))));
        QCoreApplication::processEvents();
        read();
    }
    return true;
}

QStringList PortalDesktop::calls() {
    read();
    return m_calls;
}

bool PortalDesktop::waitForCall(const QString& prefix, int timeoutMs) {
    return waitFor(
        [this, prefix] {
            // The list is never cleared, so a matching call from before this wait satisfies it at
            // once.
            for (const QString& call : m_calls) {
                if (call.startsWith(prefix)) {
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
}

void PortalDesktop::command(const QString& line) {
    // The newline ends the command. Returning means at most that the bytes were written, not that
    // the backend has acted on them.
    m_backend.write((line + QLatin1Char('\n')).toUtf8());
    m_backend.waitForBytesWritten(2000);
}

} // namespace murivo::test
