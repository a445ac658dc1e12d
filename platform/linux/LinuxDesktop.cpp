// The Linux desktop: Murivo's windows always on X11 (an X server, or XWayland in a Wayland session), its
// clicks and keys through the channels the session offers. In a Wayland session XTEST clicks reach only
// X11 windows and key grabs fire only while an X11 window has the focus, so there the pointer goes
// through the compositor's virtual pointer (wlroots) or else the RemoteDesktop portal, and the keys
// through the GlobalShortcuts portal, each only when the session offers it.
#include "platform/System.h"
#include "platform/wayland/PortalHotkeys.h"
#include "platform/wayland/PortalPointer.h"
#include "platform/wayland/WlrPointer.h"
#include "platform/x11/X11System.h"

#include <QByteArray>

namespace murivo::platform {

namespace {

bool waylandSession() {
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland";
}

const std::string title = "Wayland session";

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
    if (!waylandSession()) {
        return x11::makeSystem(connection);
    }
    x11::OtherChannels channels;
    std::optional<std::string> problem;
    channels.pointer = wayland::WlrPointer::connect();
    if (!channels.pointer) {
        try {
            channels.pointer = wayland::PortalPointer::connect();
        } catch (const wayland::PointerNotAllowed& refused) {
            problem = refused.what();
        }
    }
    std::optional<System::Notice> notice;
    std::unique_ptr<wayland::PortalHotkeys> portalKeys = wayland::PortalHotkeys::connect();
    if (portalKeys) {
        if (!portalKeys->refusal().empty()) {
            notice = System::Notice{title, portalKeys->refusal()};
        }
        channels.hotkeys = std::move(portalKeys);
    } else if (channels.pointer) {
        channels.keysAsDbusMethod = true;
        notice =
            System::Notice{title, "Murivo clicks into Wayland windows here, but its hotkeys reach it only "
                                  "while an X11 window has the focus: bind them in the desktop's keyboard "
                                  "settings to Murivo's D-Bus method (see the README)."};
    } else {
        channels.keysAsDbusMethod = true;
        notice = System::Notice{title, "Murivo runs through XWayland here: its hotkeys may reach it only "
                                       "while one of its own windows has the focus."};
    }
    return x11::makeSystem(connection, std::move(channels), std::move(notice), std::move(problem));
}

} // namespace murivo::platform
