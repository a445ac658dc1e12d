#pragma once

#include "platform/PlatformTypes.h"
#include "platform/x11/X11InputWatch.h"

#include <QColor>
#include <QImage>
#include <QRasterWindow>
#include <QTimer>

#include <xcb/xcb.h>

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
};

} // namespace murivo::platform::x11
