/*
 * Carries one portal request from the outgoing call to an outcome. requestPortal works out from
 * its own token the object path on which the answer will come, listens there, makes the call, then
 * runs a nested event loop until a Response, a failed call or the timer ends it. Whichever came
 * first is then turned into a PortalAnswer. The order matters: listen, call, wait.
 */
#include "platform/wayland/PortalRequest.h"

#include "platform/wayland/proxies/RequestProxy.h"
#include "platform/wayland/proxies/SessionProxy.h"

#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <optional>

namespace murivo::platform::wayland {

// The counter is raised before use, so the first token is murivo1. Request and session tokens draw
// on the same counter.
QString portalToken() {
    static std::atomic<int> counter{0};
    return QStringLiteral("murivo%1").arg(++counter);
}

QString portalHandlePath(const QDBusConnection& bus, const QString& kind, const QString& token) {
    QString sender = bus.baseService().mid(1); // ":1.42" -> "1_42"
    // An element of a D-Bus object path may not hold a dot. Sender ":1.42", kind "request" and
    // token "murivo3" give /org/freedesktop/portal/desktop/request/1_42/murivo3.
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return portalPath + QLatin1Char('/') + kind + QLatin1Char('/') + sender + QLatin1Char('/') + token;
}

void closePortalObject(const QDBusConnection& bus, const QString& path, bool request) {
    // The reply is not waited for: the call goes out all the same.
    if (request) {
        PortalRequestProxy(portalService, path, bus).Close();
    } else {
        PortalSessionProxy(portalService, path, bus).Close();
    }
}

PortalAnswer requestPortal(const QDBusConnection& bus, QVariantMap options, const PortalCall& call,
                           int timeoutMs) {
    const QString token = portalToken();
    options.insert(QStringLiteral("handle_token"), token);
    const QString requestPath = portalHandlePath(bus, QStringLiteral("request"), token);

    // The handlers below write to these locals by reference. request and watcher are declared
    // after them and so are destroyed first, which ends their signals while the locals still
    // exist.
    QEventLoop loop;
    std::optional<uint> code;
    PortalAnswer answer;
    // Subscribed before the call: the answer may come before the call's own reply.
    PortalRequestProxy request(portalService, requestPath, bus);
    QObject::connect(&request, &PortalRequestProxy::Response, &loop,
                     [&](uint response, const QVariantMap& results) {
                         code = response;
                         answer.results = results;
                         loop.quit();
                     });
    QDBusPendingCallWatcher watcher(call(options));
    // A successful reply does not end the wait: it only says that the call was taken, and the
    // result still has to come through Response.
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, [&] {
        if (watcher.isError()) {
            answer.error = watcher.error().name() + QStringLiteral(": ") + watcher.error().message();
            loop.quit();
        }
    });
    // The loop is the timer's context object, so a timer outlived by an early answer goes away
    // with it.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (code) {
        answer.outcome = *code == 0   ? PortalAnswer::Outcome::Granted
                         : *code == 1 ? PortalAnswer::Outcome::Cancelled
                                      : PortalAnswer::Outcome::Unavailable;
        return answer;
    }
    // A failed call leaves at least ": " in the text, so an empty string means that the timer
    // ended the wait.
    if (!answer.error.isEmpty()) {
        answer.outcome = PortalAnswer::Outcome::Unavailable;
        return answer;
    }
    // Nothing in time: withdraw the request, so that a dialog still open goes away.
    closePortalObject(bus, requestPath, true);
    answer.outcome = PortalAnswer::Outcome::NoAnswer;
    return answer;
}

} // namespace murivo::platform::wayland
