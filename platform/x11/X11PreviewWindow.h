#pragma once

#include "platform/PlatformTypes.h"

#include <QImage>
#include <QRasterWindow>
#include <QTimer>

#include <xcb/xcb.h>

#include <array>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace murivo::platform::x11 {

// A borderless, click-through window above all others, gone at the next click or key: the screen preview
// on a compositing desktop, where painting on the root window would be hidden, and the marks that show
// where a run will land, shaped to them so that the screen shows between them.
class X11PreviewWindow : public QRasterWindow {
    Q_OBJECT
public:
    // The name tells the two kinds apart (for tests, and for the user's window tools).
    X11PreviewWindow(xcb_connection_t* connection, xcb_window_t root, const QString& name);

    // Shows the picture with its top-left corner at the point, in physical screen pixels.
    void showPicture(const QImage& picture, Point topLeft);
    // Shows the spans (physical screen pixels) in the colour and nothing around them, for ms at most.
    void showMarks(const std::vector<Span>& spans, const QColor& colour, int ms);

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
    void showAt(const QRect& physical);

    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    QImage m_picture;
    QColor m_fill;
    QTimer m_expiry;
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
