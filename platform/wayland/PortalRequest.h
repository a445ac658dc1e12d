#pragma once

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace murivo::platform::wayland {

// The desktop portal's well-known name and object.
inline const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// What came of one portal request.
struct PortalAnswer {
    enum class Outcome {
        Granted,   // response 0
        Cancelled, // response 1: the user said no or closed the dialog
        // The channel is not there: the call failed (no portal, no such interface or method), or the
        // request ended with response 2, the frontend's answer for a backend that failed, lacks the
        // interface or died. Not the user's word: Murivo goes on to its next channel.
        Unavailable,
        NoAnswer, // nothing within the time allowed
    };
    Outcome outcome = Outcome::Unavailable;
    QVariantMap results;
    QString error; // the D-Bus error of a failed call
};

// Makes one call of a request, with the given options (a handle token of ours among them), through a
// portal's proxy, returning the pending reply.
using PortalCall = std::function<QDBusPendingCall(const QVariantMap& options)>;

// One request to a portal, answered through the Response signal of its own Request object: the call is
// made with a handle token of ours (added to the options), the signal subscribed before the call, and
// the answer waited for at most timeoutMs while the event loop runs. A request that gets no answer in
// time is closed.
PortalAnswer requestPortal(const QDBusConnection& bus, QVariantMap options, const PortalCall& call,
                           int timeoutMs);

// A token for a handle (a request's or a session's) that no other of this process's requests has.
QString portalToken();

// The object path a portal gives a handle made from our token: KIND is "request" or "session".
QString portalHandlePath(const QDBusConnection& bus, const QString& kind, const QString& token);

// Asks the portal to close a session (or a request) it gave us, without waiting for its answer.
void closePortalObject(const QDBusConnection& bus, const QString& path, bool request = false);

} // namespace murivo::platform::wayland
