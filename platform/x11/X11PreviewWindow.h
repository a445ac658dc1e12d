#pragma once

#include "platform/PlatformTypes.h"
#include "platform/x11/X11InputWatch.h"

#include <QImage>
#include <QRasterWindow>

#include <xcb/xcb.h>

#include <vector>

class QPainter;

namespace murivo::platform::x11 {

// The screen preview on a compositing desktop, where painting on the root window would be hidden: a
// borderless, click-through window above all others showing the picture, until the next click or key.
class X11PreviewWindow : public QRasterWindow {
    Q_OBJECT
public:
    X11PreviewWindow(xcb_connection_t* connection, xcb_window_t root);

    // Shows the picture with its top-left corner at the point, in physical screen pixels.
    void showPicture(const QImage& picture, Point topLeft);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void dismiss();

    xcb_connection_t* m_connection;
    QImage m_picture;
    QPoint m_offset; // where the picture lies in the window, in its pixels
    X11InputWatch m_input;
};

// The flags of a window that shows something above every other window without taking input or focus.
Qt::WindowFlags overlayFlags();

// Places a window over a rectangle of physical screen pixels and gives the rectangle, in physical screen
// pixels, that it covers. On a scaled desktop a window's place and size are whole units of the scale,
// so the window may reach a little beyond the rectangle on each side: shape it to what it shows.
// `connection` is Qt's, on which the window was made.
QRect placeOver(QWindow& window, xcb_connection_t* connection, const QRect& physical);

// Shapes a window (its bounding shape) to rectangles of its own pixels, or takes its shape away (none).
void shapeWindow(xcb_connection_t* connection, const QWindow& window,
                 const std::vector<xcb_rectangle_t>* rects);

// Makes the painter of a window draw in the window's own pixels, not in the units of the desktop's scale.
void drawInWindowPixels(QPainter& painter);

// A rectangle of the screen as it is now (physical pixels), or a null image where the screen's pixel
// format is not one of 32 bits with 8 for each colour.
QImage grabScreen(xcb_connection_t* connection, xcb_window_t root, const QRect& physical);

// True when a compositing manager runs on the screen, so the root window is not what the user sees.
bool compositorRunning(xcb_connection_t* connection, int screenNumber);

} // namespace murivo::platform::x11
