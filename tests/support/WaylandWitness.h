#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

namespace murivo::test {

// The witness of the Wayland tests: another program (tests/tools/wayland_witness) with a fullscreen
// window on the compositor of WAYLAND_DISPLAY, recording the button events it receives.
class WaylandWitness {
public:
    // Starts it on the given output (from 0; -1 the compositor's choice) and waits until its window
    // is shown.
    explicit WaylandWitness(int output = -1);
    ~WaylandWitness();
    WaylandWitness(const WaylandWitness&) = delete;
    WaylandWitness& operator=(const WaylandWitness&) = delete;

    bool ready() const { return m_ready; }
    QString error() const { return m_error; }
    // Waits (up to timeoutMs) until the seat has given it a pointer.
    bool waitForPointer(int timeoutMs = 5000);
    // Waits until it has received this many presses, as long as one comes at least every timeoutMs;
    // true when it has.
    bool waitForPresses(qsizetype count, int timeoutMs = 10000);
    // Reads what it has said so far.
    void collect();
    // Every button event so far, in order: "press X,Y", "release X,Y" (window pixels).
    QStringList events() const { return m_events; }
    // The presses only, as "X,Y".
    QStringList pressPositions() const;
    // True when every press is followed by its release at the same place, and nothing else.
    bool pairedPressRelease() const;
    void clear() {
        m_events.clear();
        m_presses = 0;
    }

private:
    bool waitFor(const std::function<bool()>& done, int timeoutMs);

    QTemporaryDir m_folder;
    QFile m_record;
    QProcess m_process;
    QByteArray m_pending;
    QStringList m_events;
    qsizetype m_presses = 0;
    bool m_ready = false;
    bool m_pointer = false;
    QString m_error;
};

} // namespace murivo::test
