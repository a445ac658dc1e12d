#include "DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QVariantMap>

namespace murivo {

namespace {
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
// Balloons of this length or more are left for the desktop to withdraw.
constexpr int systemWithdrawsFrom = 10000;
} // namespace

DesktopNotifications::DesktopNotifications(QObject* parent)
    : QObject(parent) {
    m_expiry.setSingleShot(true);
    connect(&m_expiry, &QTimer::timeout, this, &DesktopNotifications::close);
}

bool DesktopNotifications::serviceAvailable() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface() != nullptr && bus.interface()->isServiceRegistered(service);
}

void DesktopNotifications::show(const QString& title, const QString& text, int ms) {
    if (ms < systemWithdrawsFrom) {
        m_expiry.start(ms);
    } else {
        m_expiry.stop();
    }
    const Note note{title, text, ms};
    if (m_inFlight) {
        m_waiting = note; // only the newest counts
        return;
    }
    send(note);
}

void DesktopNotifications::send(const Note& note) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("transient"), note.ms < systemWithdrawsFrom);
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(1)));
    call << QStringLiteral("Murivo") << m_id << QStringLiteral("dialog-information") << note.title
         << note.text << QStringList() << hints << qint32(note.ms < systemWithdrawsFrom ? note.ms : -1);
    m_inFlight = true;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, note](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        m_inFlight = false;
        const QDBusPendingReply<quint32> reply = *done;
        if (reply.isError()) {
            m_id = 0;
            emit failed(note.title, note.text, note.ms);
        } else {
            m_id = reply.value();
        }
        if (m_waiting) {
            const Note next = *m_waiting;
            m_waiting.reset();
            send(next);
        }
    });
}

void DesktopNotifications::close() {
    m_expiry.stop();
    if (m_id == 0) {
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("CloseNotification"));
    call << m_id;
    QDBusConnection::sessionBus().asyncCall(call);
}

} // namespace murivo
