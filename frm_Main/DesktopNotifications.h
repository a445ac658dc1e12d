#pragma once

#include <QDBusError>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

namespace murivo {

// Notifications through the desktop's org.freedesktop.Notifications service, each replacing the one
// before it (replaces_id), so that a run's progress never piles up in the desktop's history.
// Calls are asynchronous; while one is on its way, only the newest of the next ones is kept.
class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    explicit DesktopNotifications(QObject* parent = nullptr);

    // True when a notification service is on the session bus.
    static bool serviceAvailable();

    void show(const QString& title, const QString& text, int ms);
    void close();

private slots:
    void replied(const QDBusMessage& reply);
    void refused(const QDBusError& error, const QDBusMessage& call);

signals:
    // The service refused or did not answer; the notification is handed back to be shown another way.
    void failed(const QString& title, const QString& text, int ms);

private:
    struct Note {
        QString title;
        QString text;
        int ms = 0;
    };
    void send(const Note& note);
    void sendWaiting();

    quint32 m_id = 0;
    bool m_inFlight = false;
    Note m_sent;
    std::optional<Note> m_waiting;
    QTimer m_expiry;
};

} // namespace murivo
