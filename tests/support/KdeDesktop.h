#pragma once

#include "tests/support/ChildProcess.h"
#include "tests/support/DesktopSession.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace murivo::test {

// KDE's own desktop for one test process, headless: KWin (kwin_wayland on its virtual backend, two
// outputs of 1600 x 1000 side by side, with XWayland), PipeWire and WirePlumber for the screen casts, and
// the desktop portal with KDE's backend (xdg-desktop-portal-kde), on a session bus of its own, in a
// runtime folder of its own, as the user nobody (KWin, PipeWire and the backend will not run as root).
// The portal's frontend runs as this process's user: it asks the kernel about each caller, which a
// frontend of another user may not.
//
// In two steps, as the test process needs them: the constructor, before the application object, starts
// the bus and KWin and points DISPLAY (KWin's XWayland, open to this user), WAYLAND_DISPLAY,
// XDG_RUNTIME_DIR and DBUS_SESSION_BUS_ADDRESS at them; startPortal(), once the application exists,
// the rest. Everything stops when this goes out of scope.
class KdeDesktop {
public:
    KdeDesktop();
    ~KdeDesktop();
    KdeDesktop(const KdeDesktop&) = delete;
    KdeDesktop& operator=(const KdeDesktop&) = delete;

    bool startPortal();
    bool running() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    // Presses keys as a keyboard would, through KWin's fake input (tests/tools/kde_keys: evdev codes,
    // "+29" down, "-29" up, "68" tapped); true when KWin took them all.
    bool pressKeys(const QStringList& keys) const;

private:
    QString keyPresser() const;

    DesktopSession m_session{"KDE"};
    std::unique_ptr<ChildProcess> m_kwin;
    std::unique_ptr<ChildProcess> m_backend;
    QString m_error;
};

} // namespace murivo::test
