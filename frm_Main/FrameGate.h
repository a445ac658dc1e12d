#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace murivo {

// The frames of the screen for the texts a run changes at every row, shared by the status panel and the
// balloons: each holds its newest text back, and both take theirs at the same frame's end, so that the
// panel and the progress balloon show the same row. A frame ends at most once in frameMs, and never inside
// the call that asks for it: by then the row has told both what it has to say.
class FrameGate : public QObject {
    Q_OBJECT
public:
    static constexpr int frameMs = 16;

    // The application's one gate.
    static FrameGate& shared();

    // Something waits for the frame's end: it comes frameMs after the last one, or at the next handling of
    // events when that is past.
    void request();
    // Something was shown at once (a balloon of a new size): the frame ends at the next handling of events,
    // so that everything held back shows with it.
    void requestNow();

signals:
    // Take what you held back and show it.
    void frameEnded();

private:
    explicit FrameGate(QObject* parent);
    void end();

    QTimer m_next;
    QElapsedTimer m_last;
};

} // namespace murivo
