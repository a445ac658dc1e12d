#pragma once

#include "platform/Pointer.h"
#include "platform/wayland/ScreenRegions.h"
#include "platform/wayland/WaylandConnection.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <memory>
#include <stdexcept>
#include <vector>

class PortalRemoteDesktopProxy;
class PortalSessionProxy;

namespace murivo::platform::wayland {

// How long the portal conversation may take before Murivo gives up on it.
struct PortalTimeouts {
    int requestMs = 10000;  // a request that needs no person (creating the session, choosing devices)
    int consentMs = 120000; // the consent dialog: a person reads it
    int sendMs = 5000;      // the portal taking one click
};

// The desktop would not let Murivo drive the pointer, or gave it nothing it could point on: the message
// says why, for the error box.
class PointerNotAllowed : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Moves and clicks through the RemoteDesktop portal (GNOME, KDE), after the user has allowed it in the
// portal's dialog. Absolute moves go to the screen-cast stream (monitor) that holds the point, in that
// stream's coordinates. The session is asked for each time Murivo starts and closed when this goes.
class PortalPointer final : public QObject, public Pointer {
    Q_OBJECT
public:
    // Asks the portal on the session bus for a pointer, waiting for the user's answer while the event
    // loop runs. outputs are the desktop's monitors, where they are known (xdg-output), for placing
    // streams the portal gives without a position; compositor, where there is one, a connection to the
    // desktop's compositor for watching its seat. Nothing when the channel is not there (no
    // RemoteDesktop portal, a backend that fails or lacks it); throws PointerNotAllowed when the user
    // refuses or cancels, nobody answers in time, or the streams cannot be placed on the desktop.
    static std::unique_ptr<PortalPointer> connect(const PortalTimeouts& timeouts = {},
                                                  const std::vector<Region>& outputs = {},
                                                  std::unique_ptr<WaylandConnection> compositor = nullptr);
    ~PortalPointer() override;

    void moveTo(int x, int y) override;
    void leftDown() override;
    void leftUp() override;
    // The last position moved to: the portal does not say where the pointer is.
    Point position() override;

    // The streams' places on the desktop, in the order the portal gave them.
    const std::vector<Region>& streams() const { return m_regions; }

private:
    PortalPointer(std::unique_ptr<PortalRemoteDesktopProxy> remote, QString session, std::vector<uint> nodes,
                  std::vector<Region> regions, std::unique_ptr<WaylandConnection> compositor, int sendMs);
    void send(QDBusPendingCall call);
    void checkOpen() const;

    std::unique_ptr<PortalRemoteDesktopProxy> m_remote;
    std::unique_ptr<PortalSessionProxy> m_session;
    QString m_sessionPath;
    std::vector<uint> m_nodes;
    std::vector<Region> m_regions;
    std::unique_ptr<WaylandConnection> m_compositor;
    int m_sendMs;
    Point m_position;
    bool m_moved = false;
    bool m_closed = false;
};

} // namespace murivo::platform::wayland
