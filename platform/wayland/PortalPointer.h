#pragma once

#include "platform/Pointer.h"
#include "platform/wayland/ScreenRegions.h"

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace murivo::platform::wayland {

// How long the portal conversation may take before Murivo gives up on it.
struct PortalTimeouts {
    int requestMs = 10000;  // a request that needs no person (creating the session, choosing devices)
    int consentMs = 120000; // the consent dialog: a person reads it
    int sendMs = 5000;      // the portal taking one click
};

// The desktop would not let Murivo drive the pointer: the message says why, for the error box.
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
    // loop runs. Nothing when there is no RemoteDesktop portal; throws PointerNotAllowed when the user
    // or the desktop refuses, or nobody answers in time.
    static std::unique_ptr<PortalPointer> connect(const PortalTimeouts& timeouts = {});
    ~PortalPointer() override;

    void moveTo(int x, int y) override;
    void leftDown() override;
    void leftUp() override;
    // The last position moved to: the portal does not say where the pointer is.
    Point position() override;

    // The streams' places on the desktop, in the order the portal gave them.
    const std::vector<Region>& streams() const { return m_regions; }

private slots:
    void sessionClosed();

private:
    PortalPointer(QDBusConnection bus, QString session, std::vector<uint> nodes, std::vector<Region> regions,
                  const PortalTimeouts& timeouts);
    QDBusMessage notify(const QString& method, const QVariantList& arguments) const;
    void send(const QString& method, const QVariantList& arguments);
    void checkOpen() const;

    QDBusConnection m_bus;
    QString m_session;
    std::vector<uint> m_nodes;
    std::vector<Region> m_regions;
    PortalTimeouts m_timeouts;
    Point m_position;
    bool m_moved = false;
    bool m_closed = false;
};

} // namespace murivo::platform::wayland
