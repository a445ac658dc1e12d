#include "tests/support/WaylandWitness.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace murivo::test {

WaylandWitness::WaylandWitness(int output) {
    QStringList arguments;
    if (output >= 0) {
        arguments << QStringLiteral("--output") << QString::number(output);
    }
    // What it says goes to a file, which takes every line at once: through a pipe that this process
    // reads only now and then, a burst of clicks would stop the witness on a full pipe, and the
    // compositor drops a client that stops reading its own events.
    if (!m_folder.isValid()) {
        m_error = QStringLiteral("no folder for the witness's record");
        return;
    }
    m_record.setFileName(m_folder.filePath(QStringLiteral("events")));
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(m_record.fileName());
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
    if (!m_record.isOpen() && !m_record.open(QIODevice::ReadOnly)) {
        return; // not written yet
    }
    m_pending += m_record.readAll();
    qsizetype start = 0;
    qsizetype end = 0;
    while ((end = m_pending.indexOf('\n', start)) >= 0) {
        const QString line = QString::fromUtf8(m_pending.constData() + start, end - start);
        start = end + 1;
        if (line.startsWith(QLatin1String("ready"))) {
            m_ready = true;
        } else if (line == QLatin1String("pointer")) {
            m_pointer = true;
        } else if (line == QLatin1String("no pointer")) {
            m_pointer = false;
        } else {
            if (line.startsWith(QLatin1String("press "))) {
                ++m_presses;
            }
            m_events << line;
        }
    }
    m_pending.remove(0, start);
}

bool WaylandWitness::waitFor(const std::function<bool()>& done, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    collect();
    while (!done()) {
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning) {
            return false;
        }
        m_process.waitForFinished(2); // also notices the witness ending
        collect();
    }
    return true;
}

bool WaylandWitness::waitForPointer(int timeoutMs) {
    return waitFor([this] { return m_pointer; }, timeoutMs);
}

bool WaylandWitness::waitForPresses(qsizetype count, int timeoutMs) {
    // As long as presses keep coming, however slowly (a loaded machine, a sanitizer build), it waits on;
    // it gives up when none has come for timeoutMs.
    qsizetype seen = -1;
    while (m_presses != seen) {
        seen = m_presses;
        if (waitFor([this, count, seen] { return m_presses >= count || m_presses > seen; }, timeoutMs) &&
            m_presses >= count) {
            return true;
        }
    }
    return m_presses >= count;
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
