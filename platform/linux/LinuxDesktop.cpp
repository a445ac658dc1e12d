// The Linux desktop, composed of its parts: Murivo's windows always on X11 (an X server, or XWayland in a
// Wayland session), its clicks and keys through the channels the session offers, its balloons through
// the desktop's notification service over D-Bus where the tray is a StatusNotifier host. In a Wayland
// session XTEST clicks reach only X11 windows and key grabs fire only while an X11 window has the focus,
// so there the pointer goes through the compositor's virtual pointer (wlroots) or else the RemoteDesktop
// portal, and the keys through the GlobalShortcuts portal, each only when the session offers it; where it
// does not, the key grabs are offered as a D-Bus method as well, for a desktop key binding to call.
#include "platform/System.h"
#include "platform/dbus/DbusHotkeys.h"
#include "platform/dbus/DbusNotifications.h"
#include "platform/wayland/PortalHotkeys.h"
#include "platform/wayland/PortalPointer.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WlrPointer.h"
#include "platform/x11/X11Hotkeys.h"
#include "platform/x11/X11Pointer.h"
#include "platform/x11/X11System.h"

#include <QByteArray>

#include <optional>
#include <string>

namespace murivo::platform {

namespace {

bool waylandSession() {
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland";
}

const std::string title = "Wayland session";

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

// Channels other than XTEST and key grabs for the clicks and the keys (a Wayland session's own); each
// left empty is taken through X11. The key grabs can be offered as a D-Bus method as well.
struct OtherChannels {
    std::unique_ptr<Pointer> pointer;
    std::unique_ptr<Hotkeys> hotkeys;
    bool keysAsDbusMethod = false;
    std::optional<System::Notice> notice;
    std::optional<std::string> problem;
};

class LinuxSystem final : public System {
public:
    LinuxSystem(xcb_connection_t* connection, OtherChannels channels)
        : m_x11(connection, bool(channels.pointer))
        , m_otherHotkeys(std::move(channels.hotkeys))
        , m_notice(std::move(channels.notice))
        , m_problem(std::move(channels.problem)) {
        if (channels.pointer) {
            m_otherPointer = std::make_unique<XWaylandReadout>(std::move(channels.pointer), m_x11.pointer());
        }
        if (!m_otherHotkeys && channels.keysAsDbusMethod) {
            m_otherHotkeys = std::make_unique<dbus::DbusHotkeys>(m_x11.hotkeys());
        }
    }

    Pointer& pointer() override {
        return m_otherPointer ? *m_otherPointer : static_cast<Pointer&>(m_x11.pointer());
    }
    Hotkeys& hotkeys() override {
        return m_otherHotkeys ? *m_otherHotkeys : static_cast<Hotkeys&>(m_x11.hotkeys());
    }
    Screen& screen() override { return m_x11.screen(); }
    // Through another channel (Wayland's) the run's moves do not come back as X11 motion: no brake there.
    MouseBrake& mouseBrake() override { return m_otherPointer ? noMouseBrake() : m_x11.mouseBrake(); }
    TargetWatch& targetWatch() override { return m_x11.targetWatch(); }
    Keyboard& keyboard() override { return m_x11.keyboard(); }
    Notifications* notifications() override { return &m_notifications; }
    std::optional<Notice> startupNotice() const override { return m_notice; }
    std::optional<std::string> startupProblem() const override { return m_problem; }
    void watchWindow(std::uintptr_t window, std::function<void()> destroyed) override {
        m_x11.watchWindow(window, std::move(destroyed));
    }

private:
    x11::X11Desktop m_x11;
    dbus::DbusNotifications m_notifications;
    std::unique_ptr<Pointer> m_otherPointer;
    std::unique_ptr<Hotkeys> m_otherHotkeys;
    std::optional<Notice> m_notice;
    std::optional<std::string> m_problem;
};

OtherChannels waylandChannels() {
    OtherChannels channels;
    channels.pointer = wayland::WlrPointer::connect();
    if (!channels.pointer) {
        try {
            // The desktop's monitors as the compositor announces them to a client of Murivo's own
            // (xdg-output), for placing the portal's streams, and its seat.
            std::unique_ptr<wayland::WaylandConnection> compositor = wayland::WaylandConnection::connect();
            const std::vector<wayland::Region> outputs =
                compositor ? compositor->outputs() : std::vector<wayland::Region>();
            channels.pointer = wayland::PortalPointer::connect({}, outputs, std::move(compositor));
        } catch (const wayland::PointerNotAllowed& refused) {
            channels.problem = refused.what();
        }
    }
    std::unique_ptr<wayland::PortalHotkeys> portalKeys = wayland::PortalHotkeys::connect();
    if (portalKeys) {
        if (!portalKeys->refusal().empty()) {
            channels.notice = System::Notice{title, portalKeys->refusal()};
        }
        channels.hotkeys = std::move(portalKeys);
    } else if (channels.pointer) {
        channels.keysAsDbusMethod = true;
        channels.notice =
            System::Notice{title, "Murivo clicks into Wayland windows here, but its hotkeys reach it only "
                                  "while an X11 window has the focus: bind them in the desktop's keyboard "
                                  "settings to Murivo's D-Bus method (see the README)."};
    } else {
        channels.keysAsDbusMethod = true;
        channels.notice =
            System::Notice{title, "Murivo runs through XWayland here: its hotkeys may reach it only "
                                  "while one of its own windows has the focus."};
    }
    return channels;
}

} // namespace

void chooseDisplayServer() {
    // Murivo's windows are X11 windows; a Wayland session shows them through XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
}

DesktopProbe probeDesktop() {
    return x11::probeDisplay();
}

std::unique_ptr<System> connectToDesktop() {
    xcb_connection_t* connection = x11::qtConnection();
    return std::make_unique<LinuxSystem>(connection, waylandSession() ? waylandChannels() : OtherChannels{});
}

} // namespace murivo::platform
