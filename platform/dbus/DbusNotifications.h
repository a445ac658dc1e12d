#pragma once

#include "platform/Notifications.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QObject>
#include <QTimer>

#include <optional>

namespace murivo::platform::dbus {

// Notifications through the org.freedesktop.Notifications service on the session bus, each replacing the
// one before it (replaces_id). Calls are asynchronous; while one is on its way, only the newest of the
// next ones is kept. No call waits more than half a second for its answer.
class DbusNotifications final : public QObject, public Notifications {
    Q_OBJECT
public:
    DbusNotifications();

    bool takesTrayBalloons() override;
    bool trayHostSilent() override;
    void show(const Note& note) override;
    void close() override;
    void setFailedHandler(FailedHandler handler) override { m_failed = std::move(handler); }

private slots:
    void replied(const QDBusMessage& reply);
    void refused(const QDBusError& error, const QDBusMessage& call);

private:
    // Asks the bus, once, whether a StatusNotifier host is there and answers.
    void lookAtTheTray();
    void send(const Note& note);
    void sendWaiting();

    quint32 m_id = 0;
    bool m_inFlight = false;
    Note m_sent;
    std::optional<Note> m_waiting;
    QTimer m_expiry;
    FailedHandler m_failed;
    bool m_looked = false;
    bool m_takesBalloons = false;
    bool m_silentHost = false;
};

} // namespace murivo::platform::dbus
