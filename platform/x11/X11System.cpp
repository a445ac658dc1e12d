// Ties the xcb backend to the running Qt application: Qt's own X connection, and Qt's event loop
// delivering the hotkey presses, so that a key is handled exactly when the UI thread processes events.
// The clicks go out on a connection of their own: on Qt's, every flush competes for the connection's
// lock with Qt's event reader thread whenever the server sends Qt anything, and the sending thread then
// waits for it. The server sends Qt nothing for a click: Qt's keyboard notifications are narrowed to the
// modifiers and the layout group (X11KeyboardEvents.h).
#include "platform/x11/X11System.h"

#include "platform/x11/X11Hotkeys.h"
#include "platform/x11/X11Keyboard.h"
#include "platform/x11/X11KeyboardEvents.h"
#include "platform/x11/X11Marks.h"
#include "platform/x11/X11MouseBrake.h"
#include "platform/x11/X11Pointer.h"
#include "platform/x11/X11PreviewWindow.h"
#include "platform/x11/X11Screen.h"
#include "platform/x11/X11TargetWatch.h"
#include "platform/x11/XcbConnection.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>

namespace murivo::platform {

namespace {

// Paints on the root window; on a compositing desktop, where that would not be seen, shows the picture in
// a preview window instead. Marks always show in a window of their own, shaped to them.
class PreviewScreen final : public Screen {
public:
    PreviewScreen(xcb_connection_t* connection, const xcb_screen_t* screen, int screenNumber, bool readable)
        : m_connection(connection)
        , m_screenNumber(screenNumber)
        , m_readable(readable)
        , m_root(connection, screen)
        , m_preview(connection, screen->root)
        , m_marks(connection, screen->root) {}

    void paint(const RgbImageView& picture, Point topLeft) override {
        if (!x11::compositorRunning(m_connection, m_screenNumber)) {
            m_root.paint(picture, topLeft);
            return;
        }
        const QImage image(picture.bits, picture.width, picture.height, picture.bytesPerLine,
                           QImage::Format_RGB888);
        m_preview.showPicture(image.copy(), topLeft);
    }

    void showMarks(const std::vector<Span>& spans, Rgb colour, int ms) override {
        m_marks.show(spans, QColor(colour.red, colour.green, colour.blue), ms);
    }

    // Under XWayland the root window holds only the X11 windows, not the desktop the user sees.
    std::optional<ScreenPixels> read(Rect area) override {
        return m_readable ? m_root.read(area) : std::nullopt;
    }

private:
    xcb_connection_t* m_connection;
    int m_screenNumber;
    bool m_readable;
    x11::X11Screen m_root;
    x11::X11PreviewWindow m_preview;
    x11::X11Marks m_marks;
};

// Windows made on this connection (Qt's: Murivo's own windows).
x11::X11TargetWatch::IdRange idRangeOf(xcb_connection_t* connection) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    return {setup->resource_id_base, setup->resource_id_mask};
}

// Where the clicks go through Wayland, no program can see another take them: each input is given at least
// this long before the next goes out, beyond what the X11 programs under XWayland show.
constexpr std::chrono::microseconds waylandDwell{1000};

// The parts, and Qt's native events read for the hotkeys and for destroyed windows.
class X11Parts : private QAbstractNativeEventFilter {
public:
    X11Parts(xcb_connection_t* connection, const xcb_screen_t* screen, int screenNumber,
             const std::string& displayName, bool clicksElsewhere)
        : clicks(displayName)
        , xtest(clicks.get(), clicks.firstScreen()->root)
        , hotkeys(connection, screen->root)
        , screen(connection, screen, screenNumber, !clicksElsewhere)
        , brake(clicks.get(), displayName.empty() ? nullptr : displayName.c_str())
        , target(clicks.get(), clicks.firstScreen()->root, idRangeOf(connection),
                 clicksElsewhere ? waylandDwell : std::chrono::microseconds(0))
        , keyboard(displayName.empty() ? nullptr : displayName.c_str()) {
        // Qt made its keyboard selection when it connected; the clicks need not wake it up.
        x11::narrowKeyboardStateEvents(connection);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~X11Parts() override {
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::instance()->removeNativeEventFilter(this);
        }
    }
    X11Parts(const X11Parts&) = delete;
    X11Parts& operator=(const X11Parts&) = delete;

    void watchWindow(std::uintptr_t window, std::function<void()> destroyed) {
        if (destroyed) {
            m_watched[xcb_window_t(window)] = std::move(destroyed);
        } else {
            m_watched.erase(xcb_window_t(window));
        }
    }

    x11::XcbConnection clicks;
    x11::X11Pointer xtest;
    x11::X11Hotkeys hotkeys;
    PreviewScreen screen;
    x11::X11MouseBrake brake;   // its events on a connection of its own; asks on the one the moves go through
    x11::X11TargetWatch target; // on the clicks' connection, after the clicks
    x11::X11Keyboard keyboard;  // told of the modifiers' changes on a connection of its own

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) override {
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        // Qt asks for the structure events of its windows: their destruction among them.
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) == XCB_DESTROY_NOTIFY) {
            const auto* destroy = static_cast<const xcb_destroy_notify_event_t*>(message);
            if (const auto watched = m_watched.find(destroy->window); watched != m_watched.end()) {
                const std::function<void()> destroyed = std::move(watched->second);
                m_watched.erase(watched);
                destroyed();
            }
            return false; // Qt sees it too
        }
        return hotkeys.handleNativeEvent(message);
    }

    std::map<xcb_window_t, std::function<void()>> m_watched;
};

} // namespace

namespace x11 {

namespace {

// A connection to the display that is known to stay: it answered two requests, one after the other. A
// server that was about to reset when it took the connection (its last client had just left) closes it
// instead of answering the second.
xcb_connection_t* lastingConnection() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    for (int request = 0; request < 2 && xcb_connection_has_error(connection) == 0; ++request) {
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return connection;
}

} // namespace

DesktopProbe probeDisplay() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        return {"Murivo needs a graphical desktop, but no X display is set (DISPLAY is empty).", nullptr};
    }
    xcb_connection_t* connection = lastingConnection();
    if (connection == nullptr) {
        // Once more after a moment: a server that is resetting takes new connections again once it is done.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        connection = lastingConnection();
    }
    if (connection == nullptr) {
        return {std::string("Murivo cannot reach the X display \"") + display +
                    "\" (DISPLAY): is the desktop running, and may this user connect to it?",
                nullptr};
    }
    return {{}, std::shared_ptr<void>(connection, [](void* held) {
                xcb_disconnect(static_cast<xcb_connection_t*>(held));
            })};
}

xcb_connection_t* qtConnection() {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr) {
        throw std::runtime_error("Murivo needs an X11 desktop: it was started on another kind of display (" +
                                 QGuiApplication::platformName().toStdString() + ")");
    }
    return x11->connection();
}

std::string qtDisplayName() {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 != nullptr ? x11->display() : nullptr;
    const char* name = display != nullptr ? DisplayString(display) : std::getenv("DISPLAY");
    return name != nullptr ? name : "";
}

struct X11Desktop::Parts : X11Parts {
    using X11Parts::X11Parts;
};

X11Desktop::X11Desktop(xcb_connection_t* connection, bool clicksElsewhere) {
    // Qt's screen is the default one of its connection; Murivo draws on the first screen of the display.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    m_parts = std::make_unique<Parts>(connection, screen, 0, qtDisplayName(), clicksElsewhere);
}

X11Desktop::~X11Desktop() = default;

X11Pointer& X11Desktop::pointer() {
    return m_parts->xtest;
}

X11Hotkeys& X11Desktop::hotkeys() {
    return m_parts->hotkeys;
}

Screen& X11Desktop::screen() {
    return m_parts->screen;
}

MouseBrake& X11Desktop::mouseBrake() {
    return m_parts->brake;
}

TargetWatch& X11Desktop::targetWatch() {
    return m_parts->target;
}

Keyboard& X11Desktop::keyboard() {
    return m_parts->keyboard;
}

void X11Desktop::watchWindow(std::uintptr_t window, std::function<void()> destroyed) {
    m_parts->watchWindow(window, std::move(destroyed));
}

} // namespace x11

} // namespace murivo::platform
