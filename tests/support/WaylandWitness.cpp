#include "tests/support/WaylandWitness.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace murivo::test {

WaylandWitness::WaylandWitness(int output) {
    QStringList arguments;
    if (output >= 0) {
        arguments << QStringLiteral("--output") << QString::number(output);
    }
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(MURIVO_TEST_TOOLS "/wayland_witness"), arguments);
    if (!m_process.waitForStarted(5000)) {
        m_error = QStringLiteral("the witness did not start: ") + m_process.errorString();
        return;
    }
    if (!waitFor([this] { return m_ready; }, 10000)) {
        m_error = QStringLiteral("the witness's window was not shown");
    }
}

WaylandWitness::~WaylandWitness() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(2000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
}

void WaylandWitness::collect() {
    m_pending += m_process.readAllStandardOutput();
    qsizetype end = 0;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_pending.left(end));
        m_pending.remove(0, end + 1);
        if (line.startsWith(QLatin1String("ready"))) {
            m_ready = true;
        } else if (line == QLatin1String("pointer")) {
            m_pointer = true;
        } else if (line == QLatin1String("no pointer")) {
            m_pointer = false;
        } else {
            m_events << line;
        }
    }
}

bool WaylandWitness::waitFor(const std::function<bool()>& done, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    collect();
    while (!done()) {
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning) {
            return false;
        }
        m_process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        collect();
    }
    return true;
}

bool WaylandWitness::waitForPointer(int timeoutMs) {
    return waitFor([this] { return m_pointer; }, timeoutMs);
}

bool WaylandWitness::waitForPresses(qsizetype count, int timeoutMs) {
    return waitFor([this, count] { return pressPositions().size() >= count; }, timeoutMs);
}

QStringList WaylandWitness::pressPositions() const {
    QStringList presses;
    for (const QString& event : m_events) {
        if (event.startsWith(QLatin1String("press "))) {
            presses << event.mid(6);
        }
    }
    return presses;
}

bool WaylandWitness::pairedPressRelease() const {
    if (m_events.size() % 2 != 0) {
        return false;
    }
    for (qsizetype i = 0; i < m_events.size(); i += 2) {
        if (!m_events[i].startsWith(QLatin1String("press ")) ||
            m_events[i + 1] != QLatin1String("release ") + m_events[i].mid(6)) {
            return false;
        }
    }
    return true;
}

} // namespace murivo::test
