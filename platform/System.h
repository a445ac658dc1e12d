#pragma once

#include "platform/Hotkeys.h"
#include "platform/Pointer.h"
#include "platform/Screen.h"

#include <memory>
#include <string>

namespace murivo::platform {

// The desktop Murivo runs on: its pointer, its system-wide keys and its screen.
class System {
public:
    virtual ~System() = default;
    // Synthetic moves and clicks, and the cursor's position.
    virtual Pointer& pointer() = 0;
    // System-wide hotkeys, delivered while the application's event loop processes events.
    virtual Hotkeys& hotkeys() = 0;
    // Painting straight onto the screen.
    virtual Screen& screen() = 0;
};

// Before the application object exists: why the desktop cannot be reached (no display, a display that
// does not answer), as a message for the user, or an empty text when it can.
std::string desktopProblem();

// Connects to the desktop of the running QGuiApplication, with the backend chosen when Murivo was built.
// Throws std::runtime_error with a message for the user when the desktop is not one Murivo can drive.
std::unique_ptr<System> connectToDesktop();

} // namespace murivo::platform
