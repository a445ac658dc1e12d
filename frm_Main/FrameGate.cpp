/*
 * Merges requests into single frameEnded signals, sent by a one-shot timer from the event loop and
 * not from inside the requesting call.
 */
#include "frm_Main/FrameGate.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

namespace murivo {

FrameGate::FrameGate(QObject* parent)
    : QObject(parent) {
    m_next.setSingleShot(true);
    m_next.setTimerType(Qt::PreciseTimer);
    connect(&m_next, &QTimer::timeout, this, &FrameGate::end);
}

FrameGate& FrameGate::shared() {
    // One for the application, gone with it.
    static QPointer<FrameGate> gate;
    if (gate.isNull()) {
        gate = new FrameGate(QCoreApplication::instance());
    }
    return *gate;
}

void FrameGate::request() {
    if (m_next.isActive()) {
        return;
    }
    // With 5 ms gone since the last end the wait is 11 ms; with 40 gone, or no end yet, it is 0.
    const qint64 since = m_last.isValid() ? m_last.elapsed() : frameMs;
    m_next.start(int(std::max<qint64>(0, frameMs - since)));
}

void FrameGate::requestNow() {
    m_next.start(0);
}

void FrameGate::end() {
    m_last.start();
    emit frameEnded();
}

} // namespace murivo
