#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace murivo::platform::wayland {

// The desktop portal's well-known name and object.
inline const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// What came of one portal request.
struct PortalAnswer {
    enum class Outcome {
        Granted,   // response 0
        Cancelled, // response 1: the user said no or closed the dialog
        Refused,   // response 2: the request ended some other way
        NoAnswer,  // nothing within the time allowed
        NoPortal,  // the call itself failed: no such portal, interface or method
    };
    Outcome outcome = Outcome::NoPortal;
    QVariantMap results;
    QString error; // the D-Bus error of a failed call
};

// One request to a portal, answered through the Response signal of its own Request object: the call is
// made with a handle token of ours (added to the options, the last argument), the signal subscribed
// before the call, and the answer waited for at most timeoutMs while the event loop runs. A request
// that gets no answer in time is closed.
PortalAnswer requestPortal(const QDBusConnection& bus, const QString& interface, const QString& method,
                           QVariantList arguments, int timeoutMs);

// A token for a handle (a request's or a session's) that no other of this process's requests has.
QString portalToken();

// The object path a portal gives a handle made from our token: KIND is "request" or "session".
QString portalHandlePath(const QDBusConnection& bus, const QString& kind, const QString& token);

namespace detail {

// Receives one Request's Response signal.
class ResponseReceiver final : public QObject {
    Q_OBJECT
public:
    bool answered = false;
    uint code = 2;
    QVariantMap results;

signals:
    void done();

public slots:
    void response(uint code, const QVariantMap& results);
};

} // namespace detail

} // namespace murivo::platform::wayland
