#pragma once

#include "platform/System.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace murivo::platform::x11 {

class X11Pointer;
class X11Hotkeys;

// Whether the X display can be reached (no DISPLAY, a display that does not answer), and a connection
// that holds it until Qt has its own (see probeDesktop()).
DesktopProbe probeDisplay();

// The running QGuiApplication's own X connection; throws std::runtime_error with a message for the user
// when Qt runs on another kind of display.
xcb_connection_t* qtConnection();
// The name of the display Qt connected to (its -display option, or DISPLAY).
std::string qtDisplayName();

// The X11 parts of the desktop, through the given X connection (Qt's), for a System to be composed of
// (platform/linux): clicks through XTEST on a connection of their own to Qt's display, key grabs
// delivered through Qt's event loop, painting on the root window or in a preview window, the mouse
// brake, the watch on the program clicked into, the modifier keys held, and the watch on windows other
// programs destroy. clicksElsewhere: the clicks go through another channel (Wayland's), where the root
// window shows only the X11 windows and the program clicked into cannot be watched.
class X11Desktop {
public:
    X11Desktop(xcb_connection_t* connection, bool clicksElsewhere);
    ~X11Desktop();
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    X11Pointer& pointer();
    X11Hotkeys& hotkeys();
    Screen& screen();
    MouseBrake& mouseBrake();
    TargetWatch& targetWatch();
    Keyboard& keyboard();
    // As System::watchWindow.
    void watchWindow(std::uintptr_t window, std::function<void()> destroyed);

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

} // namespace murivo::platform::x11
