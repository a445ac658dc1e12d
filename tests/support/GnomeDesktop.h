#pragma once

#include "tests/support/ChildProcess.h"
#include "tests/support/DesktopSession.h"

#include <QProcess>
#include <QString>

#include <memory>

namespace murivo::test {

// GNOME's own desktop for one test process, headless: GNOME Shell (mutter) with two virtual monitors of
// 1600 x 1000 side by side and Xwayland, PipeWire and WirePlumber for the screen casts, the
// accessibility bus, and the desktop portal with GNOME's backend (xdg-desktop-portal-gnome), on a session
// bus of its own, as the user nobody. GNOME Shell runs in a mount namespace of its own with /run/systemd
// hidden: where that folder says logind runs but no system bus answers, it stops at once; its system bus
// is a private one that allows everything.
//
// In two steps, as KdeDesktop: the constructor, before the application object (DISPLAY, XAUTHORITY,
// WAYLAND_DISPLAY, XDG_RUNTIME_DIR and DBUS_SESSION_BUS_ADDRESS point at it afterwards); startPortal()
// once the application exists.
class GnomeDesktop {
public:
    GnomeDesktop();
    ~GnomeDesktop();
    GnomeDesktop(const GnomeDesktop&) = delete;
    GnomeDesktop& operator=(const GnomeDesktop&) = delete;

    bool startPortal();
    bool running() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    // Answers the portal's consent dialog when it comes, as a user would through accessibility
    // (tests/tools/gnome_consent.py): every monitor selected, "Allow remote interaction" on, "Share".
    // Starts at once and waits for the dialog in the background; consentAnswered() waits for the end.
    void answerConsent();
    bool consentAnswered(QString* said);

private:
    DesktopSession m_session{"GNOME"};
    std::unique_ptr<ChildProcess> m_systemBus;
    std::unique_ptr<ChildProcess> m_shell;
    std::unique_ptr<ChildProcess> m_accessibility;
    std::unique_ptr<ChildProcess> m_backend;
    QProcess m_consent;
    QString m_error;
};

} // namespace murivo::test
