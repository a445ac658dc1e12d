// Ties the xcb backend to the running Qt application: Qt's own X connection, and Qt's event loop
// delivering the hotkey presses, so that a key is handled exactly when the UI thread processes events.
// Balloons go to the desktop's notification service over D-Bus where the tray is a StatusNotifier host.
#include "platform/System.h"
#include "platform/dbus/DbusNotifications.h"
#include "platform/x11/X11Hotkeys.h"
#include "platform/x11/X11MouseBrake.h"
#include "platform/x11/X11Pointer.h"
#include "platform/x11/X11PreviewWindow.h"
#include "platform/x11/X11Screen.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdlib>
#include <stdexcept>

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
              std::optional<Notice> notice)
        : m_pointer(connection, screen->root)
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
    MouseBrake& mouseBrake() override { return m_brake; }
    Notifications* notifications() override { return &m_notifications; }
    std::optional<Notice> startupNotice() const override { return m_notice; }

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) override {
        return eventType == "xcb_generic_event_t" && m_hotkeys.handleNativeEvent(message);
    }

    x11::X11Pointer m_pointer;
    x11::X11Hotkeys m_hotkeys;
    PreviewScreen m_screen;
    x11::X11MouseBrake m_brake; // on a connection of its own, to the display Qt uses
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
    return std::make_unique<X11System>(connection, screen, 0, std::move(notice));
}

} // namespace murivo::platform
