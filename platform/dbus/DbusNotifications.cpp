#include "platform/dbus/DbusNotifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariantMap>

#include <optional>

namespace murivo::platform::dbus {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
// Notes of this length or more are left for the desktop to withdraw.
constexpr int systemWithdrawsFrom = 10000;

// Every call waits this long at most: a service that does not answer in time is taken as absent.
constexpr int answerMs = 500;

// The reply to a call, or an error one (NoReply, when the service did not answer in time).
QDBusMessage callWithin(const QDBusConnection& bus, const QDBusMessage& call) {
    return bus.call(call, QDBus::Block, answerMs);
}

bool serviceRegistered(const QDBusConnection& bus, const QString& name) {
    if (!bus.isConnected()) {
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    call << name;
    const QDBusMessage reply = callWithin(bus, call);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().constFirst().toBool();
}

// Whether the StatusNotifier watcher on the bus says a host is registered; nothing when it does not answer.
std::optional<bool> statusNotifierHostRegistered(const QDBusConnection& bus) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.kde.StatusNotifierWatcher")
         << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = callWithin(bus, call);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        return reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.NoReply")
                   ? std::nullopt
                   : std::optional<bool>(false);
    }
    return !reply.arguments().isEmpty() &&
           reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

} // namespace

DbusNotifications::DbusNotifications() {
    m_expiry.setSingleShot(true);
    connect(&m_expiry, &QTimer::timeout, this, &DbusNotifications::close);
}

void DbusNotifications::lookAtTheTray() {
    if (m_looked) {
        return;
    }
    m_looked = true;
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!serviceRegistered(bus, QStringLiteral("org.kde.StatusNotifierWatcher"))) {
        return;
    }
    // Qt puts a tray icon into a StatusNotifier host, not an XEmbed tray, when one is registered; its own
    // balloons then become new desktop notifications each time.
    const std::optional<bool> host = statusNotifierHostRegistered(bus);
    m_silentHost = !host.has_value();
    m_takesBalloons = host.value_or(false) && serviceRegistered(bus, service);
}

bool DbusNotifications::takesTrayBalloons() {
    lookAtTheTray();
    return m_takesBalloons;
}

bool DbusNotifications::trayHostSilent() {
    lookAtTheTray();
    return m_silentHost;
}

void DbusNotifications::show(const Note& note) {
    if (note.ms < systemWithdrawsFrom) {
        m_expiry.start(note.ms);
    } else {
        m_expiry.stop();
    }
    if (m_inFlight) {
        m_waiting = note; // only the newest counts
        return;
    }
    send(note);
}

void DbusNotifications::send(const Note& note) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("transient"), note.ms < systemWithdrawsFrom);
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(1)));
    call << QStringLiteral("Murivo") << m_id << QStringLiteral("dialog-information")
         << QString::fromStdString(note.title) << QString::fromStdString(note.text) << QStringList() << hints
         << qint32(note.ms < systemWithdrawsFrom ? note.ms : -1);
    m_inFlight = true;
    m_sent = note;
    // A call with callbacks leaves no object behind to delete, which matters during a long run whose
    // event pumping never deletes objects deferred to the event loop.
    if (!QDBusConnection::sessionBus().callWithCallback(call, this, SLOT(replied(QDBusMessage)),
                                                        SLOT(refused(QDBusError, QDBusMessage)), answerMs)) {
        refused(QDBusConnection::sessionBus().lastError(), call);
    }
}

void DbusNotifications::replied(const QDBusMessage& reply) {
    m_inFlight = false;
    const QList<QVariant> arguments = reply.arguments();
    m_id = arguments.isEmpty() ? 0 : arguments.constFirst().toUInt();
    sendWaiting();
}

void DbusNotifications::refused(const QDBusError& /*error*/, const QDBusMessage& /*call*/) {
    m_inFlight = false;
    m_id = 0;
    if (m_failed) {
        const FailedHandler failed = m_failed; // the handler may replace itself
        failed(m_sent);
    }
    sendWaiting();
}

void DbusNotifications::sendWaiting() {
    if (m_waiting) {
        const Note next = *m_waiting;
        m_waiting.reset();
        send(next);
    }
}

void DbusNotifications::close() {
    m_expiry.stop();
    if (m_id == 0) {
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("CloseNotification"));
    call << m_id;
    QDBusConnection::sessionBus().asyncCall(call, answerMs);
}

} // namespace murivo::platform::dbus
