#pragma once

#include "platform/System.h"

#include <xcb/xcb.h>

#include <memory>
#include <optional>
#include <string>

namespace murivo::platform::x11 {

// Whether the X display can be reached (no DISPLAY, a display that does not answer), and a connection
// that holds it until Qt has its own (see probeDesktop()).
DesktopProbe probeDisplay();

// The running QGuiApplication's own X connection; throws std::runtime_error with a message for the user
// when Qt runs on another kind of display.
xcb_connection_t* qtConnection();
// The name of the display Qt connected to (its -display option, or DISPLAY).
std::string qtDisplayName();

// Channels other than XTEST and key grabs for the clicks and the keys (a Wayland session's own); each
// left empty is taken through X11. The key grabs can be offered as a D-Bus method as well, for a desktop
// key binding to call where the grabs do not reach Murivo from every window.
struct OtherChannels {
    std::unique_ptr<Pointer> pointer;
    std::unique_ptr<Hotkeys> hotkeys;
    bool keysAsDbusMethod = false;
};

// The desktop through the given X connection (Qt's), its clicks through XTEST on a connection of their own
// to Qt's display: XTEST and key grabs unless other channels are given (the
// pointer's position is then read through the X server where it can be, else it is the last place moved
// to), painting on the root window or in a preview window, balloons through D-Bus where the tray asks.
std::unique_ptr<System> makeSystem(xcb_connection_t* connection, OtherChannels channels = {},
                                   std::optional<System::Notice> notice = {},
                                   std::optional<std::string> problem = {});

} // namespace murivo::platform::x11
