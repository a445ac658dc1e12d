#pragma once

#include "platform/PlatformTypes.h"
#include "platform/x11/X11InputWatch.h"

#include <QColor>
#include <QImage>
#include <QRasterWindow>
#include <QTimer>

#include <xcb/xcb.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace murivo::platform::x11 {

// Marks on the screen in one colour, above every window, click-through, gone when their time is up or
// at the next key or click. A window filled with the colour and shaped to the marks, so that the screen
// shows between them as it goes on.
//
// An X server's cost for a shaped window grows quickly with its rectangles, and it stops painting at some
// tens of thousands (Xvfb 21.1, measured: beyond about 32,000 it paints neither the window nor, once it
// goes, what was below it; with 800,000 it was still busy half a minute later). Marks of more spans than
// maxShapedSpans therefore show in an unshaped window holding the screen below as it was when they were
// asked for, with the marks drawn into it: the same picture for the few seconds they show.
// Takes a window off the screen at a deadline from a thread of its own, through a connection of its own:
// on time whatever the UI thread does meanwhile (a run handles events only between its rows, and a row
// of a large picture, or a stroke run, may take seconds).
class UnmapAtDeadline {
public:
    UnmapAtDeadline();
    ~UnmapAtDeadline();
    UnmapAtDeadline(const UnmapAtDeadline&) = delete;
    UnmapAtDeadline& operator=(const UnmapAtDeadline&) = delete;

    void arm(xcb_window_t window, std::chrono::steady_clock::time_point deadline);
    // Once this returns, the window is not taken off any more, and an unmap already sent has been handled
    // by the server.
    void disarm();

private:
    void run();

    xcb_connection_t* m_connection = nullptr;
    std::mutex m_lock;
    std::condition_variable m_changed;
    xcb_window_t m_window = 0;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_armed = false;
    bool m_ending = false;
    std::thread m_thread;
};

class X11Marks : public QRasterWindow {
    Q_OBJECT
public:
    static constexpr std::size_t maxShapedSpans = 16000;

    X11Marks(xcb_connection_t* connection, xcb_window_t root);

    // Shows the spans (physical screen pixels, row by row, left to right) for ms milliseconds at most.
    void show(const std::vector<Span>& spans, const QColor& colour, int ms);
    void dismiss();
    // True when the marks last shown were drawn into a picture of the screen.
    bool showsSnapshot() const { return !m_snapshot.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    QColor m_colour;
    QImage m_snapshot;
    X11InputWatch m_input;
    QTimer m_expiry;
    UnmapAtDeadline m_deadline;
};

} // namespace murivo::platform::x11
