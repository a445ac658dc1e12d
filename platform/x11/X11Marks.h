#pragma once

#include "platform/PlatformTypes.h"
#include "platform/x11/X11InputWatch.h"

#include <QColor>
#include <QObject>
#include <QRasterWindow>
#include <QTimer>

#include <xcb/xcb.h>

#include <memory>
#include <vector>

namespace murivo::platform::x11 {

// Marks on the screen in one colour, above every window, click-through: windows filled with the colour
// and shaped to the marks, so that the screen shows between them. Gone when their time is up or at the
// next key or click.
//
// An X server paints a window only while its shape stays within some tens of thousands of rectangles
// (Xvfb 21.1, measured: up to about 32,000 it paints the window and what lies below once it goes, beyond
// that neither, and what was below stays unpainted). So the marks are cut into bands of whole rows, each
// a window of its own with at most maxSpansPerWindow rectangles in its shape.
class X11Marks : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t maxSpansPerWindow = 16000;

    X11Marks(xcb_connection_t* connection, xcb_window_t root);
    ~X11Marks() override;

    // Shows the spans (physical screen pixels, row by row, left to right) for ms milliseconds at most.
    void show(const std::vector<Span>& spans, const QColor& colour, int ms);
    void hide();

private:
    class Band;

    std::vector<std::unique_ptr<Band>> m_bands;
    X11InputWatch m_input;
    QTimer m_expiry;
};

} // namespace murivo::platform::x11
