#pragma once

#include "platform/Hotkeys.h"
#include "platform/Keyboard.h"
#include "platform/MouseBrake.h"
#include "platform/Notifications.h"
#include "platform/Pointer.h"
#include "platform/Screen.h"
#include "platform/TargetWatch.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace murivo::platform {

// The desktop Murivo runs on: its pointer, its system-wide keys, its screen and its notifications.
class System {
public:
    // Something the user should know about this desktop once the main window is there.
    struct Notice {
        std::string title;
        std::string text;
    };

    virtual ~System() = default;
    // Synthetic moves and clicks, and the cursor's position.
    virtual Pointer& pointer() = 0;
    // System-wide hotkeys, delivered while the application's event loop processes events.
    virtual Hotkeys& hotkeys() = 0;
    // Painting straight onto the screen.
    virtual Screen& screen() = 0;
    // The user's own motion of the pointer, which stops a run.
    virtual MouseBrake& mouseBrake() = 0;
    // The program under the pointer, whose pace the clicks follow.
    virtual TargetWatch& targetWatch() = 0;
    // The modifier keys the user holds, with which no click may go out.
    virtual Keyboard& keyboard() = 0;
    // The desktop's notification service, or null where Murivo shows every balloon itself.
    virtual Notifications* notifications() = 0;
    // What the user should be told about this desktop when Murivo starts, if anything (for example that
    // its hotkeys may not reach it from every window).
    virtual std::optional<Notice> startupNotice() const = 0;
    // A failure the user must be told of in the error box when Murivo starts, if any: something the
    // desktop would not give (such as control of the pointer), without which Murivo goes on.
    virtual std::optional<std::string> startupProblem() const = 0;
    // Calls destroyed, once, when another program destroys the window (the native id of one of ours):
    // any X11 client may destroy any window, as xdotool windowclose does. An empty function stops the
    // watch. Where no other program can destroy it, nothing is ever called.
    // By value: a system that watches keeps the function, moved in.
    // NOLINTNEXTLINE(performance-unnecessary-value-param)
    virtual void watchWindow(std::uintptr_t /*window*/, std::function<void()> /*destroyed*/) {}
};

// Before the application object exists: makes Qt connect to the kind of display this backend drives,
// unless the user chose one (QT_QPA_PLATFORM).
void chooseDisplayServer();

// Before the application object exists: whether the desktop can be reached, and a hold on it to keep
// until the application has connected to it itself. On X11 the hold is a connection of its own: an X
// server started without -noreset resets when its last client leaves, and a look at it that ended just as
// Qt connected would be that last client, and would take Qt's new connection down with the reset.
struct DesktopProbe {
    // Why the desktop cannot be reached (no display, a display that does not answer), as a message for
    // the user; empty when it can.
    std::string problem;
    std::shared_ptr<void> hold;
};
DesktopProbe probeDesktop();

// Connects to the desktop of the running QGuiApplication, with the backend chosen when Murivo was built,
// and finds out what kind of session it is. Throws std::runtime_error with a message for the user when the
// desktop is not one Murivo can drive.
std::unique_ptr<System> connectToDesktop();

} // namespace murivo::platform
