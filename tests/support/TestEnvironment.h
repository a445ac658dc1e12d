#pragma once

#include <QString>

namespace murivo::test {

// The value of a bus address that names no bus: libdbus refuses it at once, without looking further.
inline constexpr char noBus[] = "disabled:";

// Takes this process (and every program it starts) out of the desktop session it was started from:
// no session bus, no system bus, no accessibility bus, no X or Wayland display and no desktop name.
// A test that needs one of them starts its own (XvfbServer, DbusSession), which then points there.
//
// Without this a test would reach whatever the machine happens to have: the user's session bus and the
// notification service and StatusNotifier tray on it, or, where no bus address is set, the bus libdbus
// "autolaunches" through dbus-launch (started and left running where dbus-x11 is installed, a failed
// fork whose buffer is never freed where it is not).
//
// Every test program does this before main() (TestEnvironmentAtStart.cpp, linked by add_unit_test).
void leaveDesktopSession();

// Gives this process (and every program it starts) a home of its own, empty at first and removed when the
// process ends: HOME, and XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_DATA_HOME, XDG_STATE_HOME and
// XDG_RUNTIME_DIR inside it. What Qt's dialogs, a window manager or Wine write there stays out of the
// user's own home. Also done before main(), after leaveDesktopSession(); the folder, or empty when none
// could be made (then nothing is changed).
QString useHomeOfItsOwn();
// The home useHomeOfItsOwn() made.
QString ownHome();

} // namespace murivo::test
