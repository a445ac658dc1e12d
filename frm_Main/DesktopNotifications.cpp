/*
 * Sends notifications over the session bus with at most one Notify call on its way. show() sends
 * at once or parks the note in m_waiting; the answer arrives in replied() or refused(), which
 * frees the slot and sends the parked note. The id from the last reply goes into the next call, so
 * that it replaces the notification before it, and close() uses the same id.
 */
#include "frm_Main/DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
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
    // The time counts from this request, even if the note has to wait for an earlier call. 9999 ms
    // starts the timer; 10000 ms stops it, so that an earlier, shorter note's timer cannot close
    // this one.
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
    // An m_id of 0 asks for a new notification, and a timeout of -1 leaves the duration to the
    // service.
    call << QStringLiteral("Murivo") << m_id << QStringLiteral("dialog-information") << note.title
         << note.text << QStringList() << hints << qint32(note.ms < systemWithdrawsFrom ? note.ms : -1);
    m_inFlight = true;
    m_sent = note;
    // A call with callbacks leaves no object behind to delete, which matters during a long run whose
    // event pumping never deletes objects deferred to the event loop.
    if (!QDBusConnection::sessionBus().callWithCallback(call, this, SLOT(replied(QDBusMessage)),
                                                        SLOT(refused(QDBusError, QDBusMessage)))) {
        // A call that could not be queued brings no callback, so without this m_inFlight would
        // stay set and later notes would wait forever.
        refused(QDBusConnection::sessionBus().lastError(), call);
    }
}

void DesktopNotifications::replied(const QDBusMessage& reply) {
    m_inFlight = false;
    const QList<QVariant> arguments = reply.arguments();
    // Stored before sendWaiting(), because send() puts m_id into the next call.
    m_id = arguments.isEmpty() ? 0 : arguments.constFirst().toUInt();
    sendWaiting();
}

void DesktopNotifications::refused(const QDBusError& /*error*/, const QDBusMessage& /*call*/) {
    m_inFlight = false;
    m_id = 0;
    emit failed(m_sent.title, m_sent.text, m_sent.ms);
    sendWaiting();
}

void DesktopNotifications::sendWaiting() {
    if (m_waiting) {
        const Note next = *m_waiting;
        // Emptied before sending: send() can end in refused() at once, which comes back here and
        // would find the same note again.
        m_waiting.reset();
        send(next);
    }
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
