// Ties the xcb backend to the running Qt application: Qt's own X connection, and Qt's event loop
// delivering the hotkey presses, so that a key is handled exactly when the UI thread processes events.
// The clicks go out on a connection of their own: on Qt's, every flush competes for the connection's
// lock with Qt's event reader thread, which the server wakes several times for each click (keyboard
// state notifications), and the sending thread then spends most of a click waiting for it.
// Balloons go to the desktop's notification service over D-Bus where the tray is a StatusNotifier host.
#include "platform/x11/X11System.h"

#include "platform/dbus/DbusHotkeys.h"
#include "platform/dbus/DbusNotifications.h"
#include "platform/x11/X11Hotkeys.h"
#include "platform/x11/X11Keyboard.h"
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

// Clicks through another channel (Wayland's), the position read through XWayland where it can be: the X
// server sees the pointer move while it is over X11 windows, and keeps the last place it saw while it is
// over Wayland windows. So the position is the X server's when that changed since it was last read, else
// the last place Murivo moved the pointer to, if it did since.
class XWaylandReadout final : public Pointer {
public:
    XWaylandReadout(std::unique_ptr<Pointer> clicks, x11::X11Pointer& reader)
        : m_clicks(std::move(clicks))
        , m_reader(reader)
        , m_lastSeen(reader.position())
        , m_current(m_lastSeen) {}

    void moveTo(int x, int y) override {
        m_clicks->moveTo(x, y);
        m_moved = true;
    }
    void leftDown() override { m_clicks->leftDown(); }
    void leftUp() override { m_clicks->leftUp(); }
    void flush() override { m_clicks->flush(); }
    Point position() override {
        const Point seen = m_reader.position();
        if (seen != m_lastSeen) {
            m_lastSeen = seen;
            m_current = seen;
            m_moved = false;
        } else if (m_moved) {
            m_current = m_clicks->position();
            m_moved = false;
        }
        return m_current;
    }

private:
    std::unique_ptr<Pointer> m_clicks;
    x11::X11Pointer& m_reader;
    bool m_moved = false;
    Point m_lastSeen;
    Point m_current;
};

// Windows made on this connection (Qt's: Murivo's own windows).
x11::X11TargetWatch::IdRange idRangeOf(xcb_connection_t* connection) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    return {setup->resource_id_base, setup->resource_id_mask};
}

// Where the clicks go through Wayland, no program can see another take them: each input is given at least
// this long before the next goes out, beyond what the X11 programs under XWayland show.
constexpr std::chrono::microseconds waylandDwell{1000};

class X11System final : public System, private QAbstractNativeEventFilter {
public:
    X11System(xcb_connection_t* connection, const xcb_screen_t* screen, int screenNumber,
              const std::string& displayName, x11::OtherChannels channels, std::optional<Notice> notice,
              std::optional<std::string> problem)
        : m_clicks(displayName)
        , m_xtest(m_clicks.get(), m_clicks.firstScreen()->root)
        , m_hotkeys(connection, screen->root)
        , m_screen(connection, screen, screenNumber, !channels.pointer)
        , m_brake(m_clicks.get(), displayName.empty() ? nullptr : displayName.c_str())
        , m_target(m_clicks.get(), m_clicks.firstScreen()->root, idRangeOf(connection),
                   channels.pointer ? waylandDwell : std::chrono::microseconds(0))
        , m_keyboard(m_clicks.get(), m_clicks.firstScreen()->root)
        , m_otherHotkeys(std::move(channels.hotkeys))
        , m_notice(std::move(notice))
        , m_problem(std::move(problem)) {
        if (channels.pointer) {
            m_otherPointer = std::make_unique<XWaylandReadout>(std::move(channels.pointer), m_xtest);
        }
        if (!m_otherHotkeys && channels.keysAsDbusMethod) {
            m_otherHotkeys = std::make_unique<dbus::DbusHotkeys>(m_hotkeys);
        }
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~X11System() override {
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::instance()->removeNativeEventFilter(this);
        }
    }
    X11System(const X11System&) = delete;
    X11System& operator=(const X11System&) = delete;

    Pointer& pointer() override { return m_otherPointer ? *m_otherPointer : static_cast<Pointer&>(m_xtest); }
    Hotkeys& hotkeys() override {
        return m_otherHotkeys ? *m_otherHotkeys : static_cast<Hotkeys&>(m_hotkeys);
    }
    Screen& screen() override { return m_screen; }
    // Through another channel (XWayland) the run's moves do not come back as X11 motion: no brake there.
    MouseBrake& mouseBrake() override {
        return m_otherPointer ? noMouseBrake() : static_cast<MouseBrake&>(m_brake);
    }
    TargetWatch& targetWatch() override { return m_target; }
    Keyboard& keyboard() override { return m_keyboard; }
    Notifications* notifications() override { return &m_notifications; }
    std::optional<Notice> startupNotice() const override { return m_notice; }
    std::optional<std::string> startupProblem() const override { return m_problem; }
    void watchWindow(std::uintptr_t window, std::function<void()> destroyed) override {
        if (destroyed) {
            m_watched[xcb_window_t(window)] = std::move(destroyed);
        } else {
            m_watched.erase(xcb_window_t(window));
        }
    }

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
        return m_hotkeys.handleNativeEvent(message);
    }

    x11::XcbConnection m_clicks;
    x11::X11Pointer m_xtest;
    x11::X11Hotkeys m_hotkeys;
    PreviewScreen m_screen;
    x11::X11MouseBrake m_brake; // its events on a connection of its own; asks on the one the moves go through
    x11::X11TargetWatch m_target; // on the clicks' connection, after the clicks
    x11::X11Keyboard m_keyboard;
    dbus::DbusNotifications m_notifications;
    std::unique_ptr<Pointer> m_otherPointer;
    std::unique_ptr<Hotkeys> m_otherHotkeys;
    std::optional<Notice> m_notice;
    std::optional<std::string> m_problem;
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

std::unique_ptr<System> makeSystem(xcb_connection_t* connection, OtherChannels channels,
                                   std::optional<System::Notice> notice, std::optional<std::string> problem) {
    // Qt's screen is the default one of its connection; Murivo draws on the first screen of the display.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    return std::make_unique<X11System>(connection, screen, 0, qtDisplayName(), std::move(channels),
                                       std::move(notice), std::move(problem));
}

} // namespace x11

} // namespace murivo::platform
