#pragma once

#include "platform/PlatformTypes.h"
#include "platform/x11/X11InputWatch.h"

#include <QImage>
#include <QRasterWindow>

#include <xcb/xcb.h>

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

    QImage m_picture;
    X11InputWatch m_input;
};

// The flags of a window that shows something above every other window without taking input or focus.
Qt::WindowFlags overlayFlags();
// Places a window at a rectangle of physical screen pixels.
void placeAt(QWindow& window, const QRect& physical);

// True when a compositing manager runs on the screen, so the root window is not what the user sees.
bool compositorRunning(xcb_connection_t* connection, int screenNumber);

} // namespace murivo::platform::x11
