// Ties the xcb backend to the running Qt application: Qt's own X connection, and Qt's event loop
// delivering the hotkey presses, so that a key is handled exactly when the UI thread processes events.
// The clicks go out on a connection of their own: on Qt's, every flush competes for the connection's
// lock with Qt's event reader thread, which the server wakes several times for each click (keyboard
// state notifications), and the sending thread then spends most of a click waiting for it.
// Balloons go to the desktop's notification service over D-Bus where the tray is a StatusNotifier host.
#include "platform/System.h"
#include "platform/dbus/DbusNotifications.h"
#include "platform/x11/X11Hotkeys.h"
#include "platform/x11/X11Pointer.h"
#include "platform/x11/X11PreviewWindow.h"
#include "platform/x11/X11Screen.h"
#include "platform/x11/XcbConnection.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdlib>
#include <stdexcept>
#include <string>

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>

namespace murivo::platform {

namespace {

// Paints on the root window; on a compositing desktop, where that would not be seen, shows the picture in
// a preview window instead.
class PreviewScreen final : public Screen {
public:
    PreviewScreen(xcb_connection_t* connection, const xcb_screen_t* screen, int screenNumber)
        : m_connection(connection)
        , m_screenNumber(screenNumber)
        , m_root(connection, screen)
        , m_preview(connection, screen->root) {}

    void paint(const RgbImageView& picture, Point topLeft) override {
        if (!x11::compositorRunning(m_connection, m_screenNumber)) {
            m_root.paint(picture, topLeft);
            return;
        }
        const QImage image(picture.bits, picture.width, picture.height, picture.bytesPerLine,
                           QImage::Format_RGB888);
        m_preview.showPicture(image.copy(), topLeft);
    }

private:
    xcb_connection_t* m_connection;
    int m_screenNumber;
    x11::X11Screen m_root;
    x11::X11PreviewWindow m_preview;
};

// A Wayland session runs Murivo through XWayland.
bool waylandSession() {
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland";
}

class X11System final : public System, private QAbstractNativeEventFilter {
public:
    X11System(xcb_connection_t* connection, const xcb_screen_t* screen, int screenNumber,
              const std::string& displayName, std::optional<Notice> notice)
        : m_clicks(displayName)
        , m_pointer(m_clicks.get(), m_clicks.firstScreen()->root)
        , m_hotkeys(connection, screen->root)
        , m_screen(connection, screen, screenNumber)
        , m_notice(std::move(notice)) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~X11System() override {
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::instance()->removeNativeEventFilter(this);
        }
    }
    X11System(const X11System&) = delete;
    X11System& operator=(const X11System&) = delete;

    Pointer& pointer() override { return m_pointer; }
    Hotkeys& hotkeys() override { return m_hotkeys; }
    Screen& screen() override { return m_screen; }
    Notifications* notifications() override { return &m_notifications; }
    std::optional<Notice> startupNotice() const override { return m_notice; }

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) override {
        return eventType == "xcb_generic_event_t" && m_hotkeys.handleNativeEvent(message);
    }

    x11::XcbConnection m_clicks;
    x11::X11Pointer m_pointer;
    x11::X11Hotkeys m_hotkeys;
    PreviewScreen m_screen;
    dbus::DbusNotifications m_notifications;
    std::optional<Notice> m_notice;
};

} // namespace

void chooseDisplayServer() {
    // Murivo clicks through X11; a Wayland session runs it through XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
}

std::string desktopProblem() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        return "Murivo needs a graphical desktop, but no X display is set (DISPLAY is empty).";
    }
    xcb_connection_t* probe = xcb_connect(nullptr, nullptr);
    const bool reached = xcb_connection_has_error(probe) == 0;
    xcb_disconnect(probe);
    if (!reached) {
        return std::string("Murivo cannot reach the X display \"") + display +
               "\" (DISPLAY): is the desktop running, and may this user connect to it?";
    }
    return {};
}

std::unique_ptr<System> connectToDesktop() {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr) {
        throw std::runtime_error("Murivo needs an X11 desktop: it was started on another kind of display (" +
                                 QGuiApplication::platformName().toStdString() + ")");
    }
    xcb_connection_t* connection = x11->connection();
    // Qt's screen is the default one of its connection; Murivo draws on the first screen of the display.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    std::optional<System::Notice> notice;
    if (waylandSession()) {
        notice = System::Notice{"Wayland session", "Murivo runs through XWayland here: its hotkeys may reach "
                                                   "it only while one of its own windows has the focus."};
    }
    // The display Qt connected to (its -display option, or DISPLAY).
    Display* display = x11->display();
    const char* name = display != nullptr ? DisplayString(display) : std::getenv("DISPLAY");
    return std::make_unique<X11System>(connection, screen, 0, name != nullptr ? name : "", std::move(notice));
}

} // namespace murivo::platform
