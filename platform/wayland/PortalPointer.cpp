#include "platform/wayland/PortalPointer.h"

#include "platform/wayland/PortalRequest.h"
#include "platform/wayland/PortalTypes.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/proxies/RemoteDesktopProxy.h"
#include "platform/wayland/proxies/ScreenCastProxy.h"
#include "platform/wayland/proxies/SessionProxy.h"

#include <QDBusObjectPath>
#include <QDBusPendingReply>

#include <linux/input-event-codes.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>

namespace murivo::platform::wayland {

namespace {

constexpr uint pointerDevice = 2; // RemoteDesktop device types: 1 keyboard, 2 pointer, 4 touchscreen
constexpr uint monitorSource = 1; // ScreenCast source types: 1 monitor, 2 window
// How long the programs of a desktop that has just given its seat a pointer are given to take it.
constexpr std::chrono::milliseconds newPointerSettle{250};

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
    if (answer.outcome == PortalAnswer::Outcome::Cancelled) {
        throw PointerNotAllowed("Pointer control was not allowed: the request to control the pointer was "
                                "cancelled" +
                                fallback);
    }
    throw PointerNotAllowed(std::string("Pointer control was not allowed: the desktop did not answer (") +
                            what + ")" + fallback);
}

// A pair of integers, (ii), from a stream's properties.
std::optional<Point> pairOf(const QVariant& value) {
    if (!value.canConvert<QDBusArgument>()) {
        return std::nullopt;
    }
    const QDBusArgument argument = value.value<QDBusArgument>();
    Point pair;
    argument.beginStructure();
    argument >> pair.x >> pair.y;
    argument.endStructure();
    return pair;
}

// Closes a session the conversation opened, when the conversation does not get to the end.
class SessionGuard {
public:
    SessionGuard(const QDBusConnection& bus, QString session)
        : m_bus(bus)
        , m_session(std::move(session)) {}
    ~SessionGuard() {
        if (!m_session.isEmpty()) {
            closePortalObject(m_bus, m_session);
        }
    }
    SessionGuard(const SessionGuard&) = delete;
    SessionGuard& operator=(const SessionGuard&) = delete;
    void release() { m_session.clear(); }

private:
    QDBusConnection m_bus;
    QString m_session;
};

// One remote-desktop session with its pointer and the monitors as streams, as the portal started it.
struct StartedSession {
    QString path;
    std::unique_ptr<SessionGuard> guard;
    std::vector<uint> nodes;
    std::vector<StreamShape> shapes;
};

// Nothing when the channel is not there; throws PointerNotAllowed on a refusal.
std::optional<StartedSession> startSession(const QDBusConnection& bus, PortalRemoteDesktopProxy& remote,
                                           PortalScreenCastProxy& screenCast, bool everyMonitor,
                                           const PortalTimeouts& timeouts) {
    const PortalAnswer created = requestPortal(
        bus, {{QStringLiteral("session_handle_token"), portalToken()}},
        [&](const QVariantMap& options) { return remote.CreateSession(options); }, timeouts.requestMs);
    if (created.outcome == PortalAnswer::Outcome::Unavailable) {
        return std::nullopt; // no RemoteDesktop portal on this desktop, or a backend without it
    }
    StartedSession started;
    started.path = sessionHandle(created.results);
    if (created.outcome != PortalAnswer::Outcome::Granted || started.path.isEmpty()) {
        refuse(created, "no session");
    }
    started.guard = std::make_unique<SessionGuard>(bus, started.path);
    const QDBusObjectPath session(started.path);

    const PortalAnswer devices = requestPortal(
        bus, {{QStringLiteral("types"), pointerDevice}},
        [&](const QVariantMap& options) { return remote.SelectDevices(session, options); },
        timeouts.requestMs);
    if (devices.outcome == PortalAnswer::Outcome::Unavailable) {
        return std::nullopt;
    }
    if (devices.outcome != PortalAnswer::Outcome::Granted) {
        refuse(devices, "no pointer device");
    }
    // Absolute moves need the monitors as streams: every monitor, each its own stream, or else one
    // stream of the whole desktop.
    const PortalAnswer sources = requestPortal(
        bus, {{QStringLiteral("types"), monitorSource}, {QStringLiteral("multiple"), everyMonitor}},
        [&](const QVariantMap& options) { return screenCast.SelectSources(session, options); },
        timeouts.requestMs);
    if (sources.outcome == PortalAnswer::Outcome::Unavailable) {
        return std::nullopt;
    }
    if (sources.outcome != PortalAnswer::Outcome::Granted) {
        refuse(sources, "no monitors");
    }
    // Here the user is asked.
    const PortalAnswer answer = requestPortal(
        bus, {}, [&](const QVariantMap& options) { return remote.Start(session, QString(), options); },
        timeouts.consentMs);
    if (answer.outcome == PortalAnswer::Outcome::Unavailable) {
        return std::nullopt;
    }
    if (answer.outcome != PortalAnswer::Outcome::Granted) {
        refuse(answer, "no consent");
    }
    if ((answer.results.value(QStringLiteral("devices")).toUInt() & pointerDevice) == 0) {
        throw PointerNotAllowed("Pointer control was not allowed: the desktop granted no pointer" + fallback);
    }
    QList<PortalStream> streams;
    const QVariant streamsValue = answer.results.value(QStringLiteral("streams"));
    if (streamsValue.canConvert<QDBusArgument>()) {
        streamsValue.value<QDBusArgument>() >> streams;
    }
    for (const PortalStream& stream : streams) {
        const Point size = pairOf(stream.properties.value(QStringLiteral("size"))).value_or(Point{});
        started.nodes.push_back(stream.node);
        started.shapes.push_back(
            StreamShape{pairOf(stream.properties.value(QStringLiteral("position"))), size.x, size.y});
    }
    return started;
}

} // namespace

std::unique_ptr<PortalPointer> PortalPointer::connect(const PortalTimeouts& timeouts,
                                                      const std::vector<Region>& outputs,
                                                      std::unique_ptr<WaylandConnection> compositor) {
    registerPortalTypes();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return nullptr;
    }
    auto remote = std::make_unique<PortalRemoteDesktopProxy>(portalService, portalPath, bus);
    remote->setTimeout(timeouts.requestMs);
    PortalScreenCastProxy screenCast(portalService, portalPath, bus);
    screenCast.setTimeout(timeouts.requestMs);

    std::optional<StartedSession> started = startSession(bus, *remote, screenCast, true, timeouts);
    if (!started) {
        return nullptr;
    }
    std::optional<std::vector<Region>> regions = placeStreams(started->shapes, outputs);
    if (!regions) {
        // Several monitors without their places (KDE): moves on any of them land on one monitor. One
        // stream of the whole desktop is placed by its size instead.
        started.reset();
        started = startSession(bus, *remote, screenCast, false, timeouts);
        if (!started) {
            return nullptr;
        }
        regions = placeStreams(started->shapes, outputs);
    }
    if (!regions) {
        throw PointerNotAllowed("Pointer control was not possible: the desktop shared its monitors without "
                                "saying where they are" +
                                fallback);
    }
    if (!locate(*regions, {0, 0})) {
        throw PointerNotAllowed("Pointer control was not allowed: the desktop shared no monitor to point on" +
                                fallback);
    }
    started->guard->release();
    remote->setTimeout(timeouts.sendMs);
    return std::unique_ptr<PortalPointer>(new PortalPointer(std::move(remote), started->path,
                                                            std::move(started->nodes), std::move(*regions),
                                                            std::move(compositor), timeouts.sendMs));
}

PortalPointer::PortalPointer(std::unique_ptr<PortalRemoteDesktopProxy> remote, QString session,
                             std::vector<uint> nodes, std::vector<Region> regions,
                             std::unique_ptr<WaylandConnection> compositor, int sendMs)
    : m_remote(std::move(remote))
    , m_session(std::make_unique<PortalSessionProxy>(portalService, session, m_remote->connection()))
    , m_sessionPath(std::move(session))
    , m_nodes(std::move(nodes))
    , m_regions(std::move(regions))
    , m_compositor(std::move(compositor))
    , m_sendMs(sendMs) {
    QObject::connect(m_session.get(), &PortalSessionProxy::Closed, this, [this] { m_closed = true; });
}

PortalPointer::~PortalPointer() {
    if (!m_closed) {
        m_session->Close();
    }
}

void PortalPointer::checkOpen() const {
    if (m_closed) {
        throw std::runtime_error("Pointer control has ended: the desktop closed Murivo's remote-control "
                                 "session (start Murivo again to ask for it anew)");
    }
}

void PortalPointer::send(QDBusPendingCall call) {
    // One event at a time: the portal handles its calls on several threads, so events sent without
    // waiting can reach the desktop in another order. It answers once it has passed the event on.
    call.waitForFinished();
    if (call.isError()) {
        const QDBusError error = call.error();
        m_closed = m_closed || error.type() != QDBusError::NoReply;
        checkOpen();
        throw std::runtime_error("The desktop portal did not take Murivo's click: " +
                                 error.message().toStdString());
    }
}

void PortalPointer::moveTo(int x, int y) {
    checkOpen();
    m_position = {x, y};
    const std::optional<RegionPoint> target = locate(m_regions, {x, y});
    const QDBusObjectPath session(m_sessionPath);
    const auto move = [&] {
        send(m_remote->NotifyPointerMotionAbsolute(session, {}, m_nodes[target->region], double(target->x),
                                                   double(target->y)));
    };
    if (!m_moved) {
        m_moved = true;
        // The seat is watched on a connection of Murivo's own, for this alone: lost, it is not watched.
        bool seatWithoutPointer = false;
        try {
            if (m_compositor) {
                m_compositor->roundtrip();
                seatWithoutPointer = !m_compositor->seatHasPointer();
            }
        } catch (const std::runtime_error&) {
            m_compositor.reset();
        }
        move();
        if (seatWithoutPointer) {
            // A desktop without a mouse (a headless or remote session) gives its seat a pointer only with
            // the portal's first event, and another program's window takes moves and clicks only once it
            // has taken that pointer: what reaches it before is lost (GNOME lost the first clicks of each
            // session so). Once the seat has it, the programs are told; each makes its own pointer when it
            // gets round to it, which no other program can see: they are given a moment (once, on such a
            // desktop only), and the move is sent again.
            try {
                m_compositor->waitForSeatPointer(m_sendMs);
                m_compositor->roundtrip();
            } catch (const std::runtime_error&) {
                m_compositor.reset();
            }
            std::this_thread::sleep_for(newPointerSettle);
            move();
        }
        // A new device can lose the first press that follows its appearance: the first move is sent
        // twice, so the device is there before the press.
    }
    move();
}

void PortalPointer::leftDown() {
    checkOpen();
    send(m_remote->NotifyPointerButton(QDBusObjectPath(m_sessionPath), {}, int(BTN_LEFT), 1));
}

void PortalPointer::leftUp() {
    checkOpen();
    send(m_remote->NotifyPointerButton(QDBusObjectPath(m_sessionPath), {}, int(BTN_LEFT), 0));
}

Point PortalPointer::position() {
    return m_position;
}

} // namespace murivo::platform::wayland
