#pragma once

#include "platform/PlatformTypes.h"

#include <QImage>
#include <QRasterWindow>
#include <QTimer>

#include <xcb/xcb.h>

#include <array>
#include <memory>

class QSocketNotifier;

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
    struct InputState {
        std::uint16_t buttons = 0;
        std::array<std::uint8_t, 32> keys{};
    };
    InputState inputState() const;
    void checkInput();
    void watchRawInput(bool on);
    void readRawInput();
    void dismiss();

    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    QImage m_picture;
    InputState m_shownWith;
    QTimer m_watch;
    // A connection of its own that hears every key and button press on the screen (XInput 2 raw
    // events), however short; without XInput 2 the pointer and keyboard state is polled instead.
    struct ConnectionDeleter {
        void operator()(xcb_connection_t* c) const noexcept { xcb_disconnect(c); }
    };
    std::unique_ptr<xcb_connection_t, ConnectionDeleter> m_raw;
    QSocketNotifier* m_rawNotifier = nullptr;
    std::uint8_t m_xinputOpcode = 0;
};

// True when a compositing manager runs on the screen, so the root window is not what the user sees.
bool compositorRunning(xcb_connection_t* connection, int screenNumber);

} // namespace murivo::platform::x11
