/*
 * Drives the pointer through the RemoteDesktop portal, using the monitors shared through
 * ScreenCast as the frame for absolute positions. connect() makes its requests in a fixed order,
 * CreateSession, SelectDevices, SelectSources and Start, and goes on only while each is granted.
 * It then turns the streams into two parallel lists, nodes and regions, that moveTo() uses to
 * address a monitor. Moves and button events go through send(), one blocking call at a time.
 * m_closed is set by the Closed signal or by a failed call and is not reset, so after that each
 * event throws.
 */
#include "platform/wayland/PortalPointer.h"

#include "platform/wayland/PortalRequest.h"
#include "platform/wayland/PortalTypes.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>

#include <linux/input-event-codes.h>

namespace murivo::platform::wayland {

namespace {

const QString remoteDesktop = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
const QString screenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");

// Used both as the type asked for and as a bit to test in what was granted: a granted 3 includes
// the pointer, a granted 1 does not. It must stay unsigned, since the QVariant's type decides the
// type sent over D-Bus.
constexpr uint pointerDevice = 2; // RemoteDesktop device types: 1 keyboard, 2 pointer, 4 touchscreen
constexpr uint monitorSource = 1; // ScreenCast source types: 1 monitor, 2 window

const std::string fallback = ", so Murivo's clicks reach only X11 windows";

// The session handle from CreateSession's answer (a string in RemoteDesktop, an object path elsewhere).
QString sessionHandle(const QVariantMap& results) {
    // A missing entry gives an invalid QVariant and so an empty string, which connect() treats as
    // having no session.
    const QVariant handle = results.value(QStringLiteral("session_handle"));
    if (handle.canConvert<QDBusObjectPath>()) {
        return handle.value<QDBusObjectPath>().path();
    }
    return handle.toString();
}

// A refusal in the words of the answer.
[[noreturn]] void refuse(const PortalAnswer& answer, const char* what) {
    // Each branch throws, so callers need no return after it. The default also serves a failed
    // call and a granted CreateSession that brought no session handle.
    switch (answer.outcome) {
    case PortalAnswer::Outcome::Cancelled:
        throw PointerNotAllowed("Pointer control was not allowed: the request to control the pointer was "
                                "cancelled" +
                                fallback);
    case PortalAnswer::Outcome::NoAnswer:
        throw PointerNotAllowed(std::string("Pointer control was not allowed: the desktop did not answer (") +
                                what + ")" + fallback);
    default:
        throw PointerNotAllowed(std::string("Pointer control was not allowed: the desktop refused (") + what +
                                ")" + fallback);
    }
}

// Closes a session the conversation opened, when the conversation does not get to the end.
class SessionGuard {
public:
    SessionGuard(const QDBusConnection& bus, QString session)
        : m_bus(bus)
        , m_session(std::move(session)) {}
    ~SessionGuard() {
        if (!m_session.isEmpty()) {
            m_bus.call(QDBusMessage::createMethodCall(portalService, m_session, sessionInterface,
                                                      QStringLiteral("Close")),
                       QDBus::NoBlock);
        }
    }
    // A copy would close the same session a second time.
    SessionGuard(const SessionGuard&) = delete;
    SessionGuard& operator=(const SessionGuard&) = delete;
    // An empty path disarms the destructor; the session then belongs to whoever took it over.
    void release() { m_session.clear(); }

private:
    QDBusConnection m_bus;
    QString m_session;
};

} // namespace

std::unique_ptr<PortalPointer> PortalPointer::connect(const PortalTimeouts& timeouts) {
    registerPortalTypes();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return nullptr;
    }
    // Two tokens are in play: this one names the session, while requestPortal() adds another for
    // the request itself.
    const PortalAnswer created = requestPortal(
        bus, remoteDesktop, QStringLiteral("CreateSession"),
        {QVariantMap{{QStringLiteral("session_handle_token"), portalToken()}}}, timeouts.requestMs);
    if (created.outcome == PortalAnswer::Outcome::NoPortal) {
        return nullptr; // no RemoteDesktop portal on this desktop
    }
    const QString session = sessionHandle(created.results);
    if (created.outcome != PortalAnswer::Outcome::Granted || session.isEmpty()) {
        refuse(created, "no session");
    }
    // The guard must stand before the next request, so that each refusal thrown from here on also
    // closes the session.
    SessionGuard guard(bus, session);
    const QDBusObjectPath sessionPath(session);

    const PortalAnswer devices = requestPortal(
        bus, remoteDesktop, QStringLiteral("SelectDevices"),
        {QVariant::fromValue(sessionPath), QVariantMap{{QStringLiteral("types"), pointerDevice}}},
        timeouts.requestMs);
    if (devices.outcome != PortalAnswer::Outcome::Granted) {
        refuse(devices, "no pointer device");
    }
    // Absolute moves need the monitors as streams: every monitor, each its own stream.
    const PortalAnswer sources =
        requestPortal(bus, screenCast, QStringLiteral("SelectSources"),
                      {QVariant::fromValue(sessionPath), QVariantMap{{QStringLiteral("types"), monitorSource},
                                                                     {QStringLiteral("multiple"), true}}},
                      timeouts.requestMs);
    if (sources.outcome != PortalAnswer::Outcome::Granted) {
        refuse(sources, "no monitors");
    }
    // Here the user is asked.
    const PortalAnswer started =
        requestPortal(bus, remoteDesktop, QStringLiteral("Start"),
                      {QVariant::fromValue(sessionPath), QString(), QVariantMap()}, timeouts.consentMs);
    if (started.outcome != PortalAnswer::Outcome::Granted) {
        refuse(started, "no consent");
    }
    // A granted Start does not prove that the pointer is included, so the device bits are checked.
    // A missing entry reads as 0 and throws as well.
    if ((started.results.value(QStringLiteral("devices")).toUInt() & pointerDevice) == 0) {
        throw PointerNotAllowed("Pointer control was not allowed: the desktop granted no pointer" + fallback);
    }
    QList<PortalStream> streams;
    const QVariant streamsValue = started.results.value(QStringLiteral("streams"));
    if (streamsValue.canConvert<QDBusArgument>()) {
        streamsValue.value<QDBusArgument>() >> streams;
    }
    std::vector<uint> nodes;
    std::vector<Region> regions;
    for (const PortalStream& stream : streams) {
        const QVariant position = stream.properties.value(QStringLiteral("position"));
        const QVariant size = stream.properties.value(QStringLiteral("size"));
        // A position of (1920, 0) and a size of (2560, 1440) fill this as 1920, 0, 2560, 1440. A
        // stream without a size keeps width and height 0, and locate() passes over it.
        int values[4] = {0, 0, 0, 0};
        // (ii) structures: position and size.
        for (int part = 0; part < 2; ++part) {
            const QVariant& pair = part == 0 ? position : size;
            if (pair.canConvert<QDBusArgument>()) {
                // It has to be const: the const beginStructure() starts reading, while the
                // non-const overload starts writing.
                const QDBusArgument argument = pair.value<QDBusArgument>();
                argument.beginStructure();
                argument >> values[std::size_t(part) * 2] >> values[std::size_t(part) * 2 + 1];
                argument.endStructure();
            }
        }
        // Both lists grow together, even for an empty region, because the index that locate()
        // returns for a region also picks the node.
        nodes.push_back(stream.node);
        regions.push_back(Region{values[0], values[1], values[2], values[3]});
    }
    // The point is only a probe. locate() finds the nearest region for whatever point it gets, so
    // it comes back empty only if no region has an area. moveTo() relies on this check when it
    // uses its target without testing it.
    if (!locate(regions, {0, 0})) {
        throw PointerNotAllowed("Pointer control was not allowed: the desktop shared no monitor to point on" +
                                fallback);
    }
    // From here the new object's destructor closes the session instead of the guard.
    guard.release();
    return std::unique_ptr<PortalPointer>(
        new PortalPointer(bus, session, std::move(nodes), std::move(regions), timeouts));
}

PortalPointer::PortalPointer(QDBusConnection bus, QString session, std::vector<uint> nodes,
                             std::vector<Region> regions, const PortalTimeouts& timeouts)
    : m_bus(std::move(bus))
    , m_session(std::move(session))
    , m_nodes(std::move(nodes))
    , m_regions(std::move(regions))
    , m_timeouts(timeouts) {
    // The signal is subscribed on this session's own path, so the slot needs no check of which
    // session ended.
    m_bus.connect(QString(), m_session, sessionInterface, QStringLiteral("Closed"), this,
                  SLOT(sessionClosed()));
}

PortalPointer::~PortalPointer() {
    m_bus.disconnect(QString(), m_session, sessionInterface, QStringLiteral("Closed"), this,
                     SLOT(sessionClosed()));
    // A session already marked as ended gets no Close call.
    if (!m_closed) {
        m_bus.call(QDBusMessage::createMethodCall(portalService, m_session, sessionInterface,
                                                  QStringLiteral("Close")),
                   QDBus::NoBlock);
    }
}

void PortalPointer::sessionClosed() {
    m_closed = true;
}

void PortalPointer::checkOpen() const {
    if (m_closed) {
        throw std::runtime_error("Pointer control has ended: the desktop closed Murivo's remote-control "
                                 "session (start Murivo again to ask for it anew)");
    }
}

QDBusMessage PortalPointer::notify(const QString& method, const QVariantList& arguments) const {
    QDBusMessage message = QDBusMessage::createMethodCall(portalService, portalPath, remoteDesktop, method);
    // Notify calls take the session and the options first and the event's own values after them,
    // unlike requestPortal(), where the options come last.
    message.setArguments(QVariantList{QVariant::fromValue(QDBusObjectPath(m_session)), QVariantMap()} +
                         arguments);
    return message;
}

void PortalPointer::send(const QString& method, const QVariantList& arguments) {
    checkOpen();
    // One event at a time: the portal handles its calls on several threads, so events sent without
    // waiting can reach the desktop in another order. It answers once it has passed the event on.
    const QDBusMessage reply = m_bus.call(notify(method, arguments), QDBus::Block, m_timeouts.sendMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // An error other than NoReply counts as the end of the session, and checkOpen() then
        // throws its message. NoReply, a call that ran out of time, leaves an open session open,
        // so a later event may still be tried.
        m_closed = m_closed || reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.NoReply");
        if (m_closed) {
            checkOpen();
        }
        throw std::runtime_error("The desktop portal did not take Murivo's click: " +
                                 reply.errorMessage().toStdString());
    }
}

void PortalPointer::moveTo(int x, int y) {
    // Stored before sending and before locate() clamps it, so position() gives the point asked
    // for, even if it lay outside the monitors or the send threw.
    m_position = {x, y};
    // With a second monitor at (1920, 0), a move to (2000, 50) goes to the second node as (80.0,
    // 50.0). The coordinates are sent as doubles because the portal's method takes that type.
    const std::optional<RegionPoint> target = locate(m_regions, {x, y});
    const QVariantList arguments{m_nodes[target->region], double(target->x), double(target->y)};
    if (!m_moved) {
        // A new device can lose the first press that follows its appearance: the first move is sent
        // twice, so the device is there before the press.
        send(QStringLiteral("NotifyPointerMotionAbsolute"), arguments);
        // Set only after the first send returns; if it throws, the next move is sent twice again.
        m_moved = true;
    }
    send(QStringLiteral("NotifyPointerMotionAbsolute"), arguments);
}

void PortalPointer::leftDown() {
    // A button event carries no position, so it acts where the last move left the pointer. The
    // state is 1 for pressed and 0 for released, and the int and uint casts fix the D-Bus types.
    send(QStringLiteral("NotifyPointerButton"), {int(BTN_LEFT), uint(1)});
}

void PortalPointer::leftUp() {
    send(QStringLiteral("NotifyPointerButton"), {int(BTN_LEFT), uint(0)});
}

Point PortalPointer::position() {
    return m_position;
}

} // namespace murivo::platform::wayland
