/*
 * Makes an asynchronous portal request look like a plain function call. requestPortal() sends the
 * call, runs a local event loop until the Response signal, an error or the timeout ends it, and
 * sorts the result into a PortalAnswer. Because that loop is nested, other timers and slots of the
 * program can run before the function returns.
 */
#include "platform/wayland/PortalRequest.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEventLoop>
#include <QTimer>

#include <atomic>

namespace murivo::platform::wayland {

namespace detail {

void ResponseReceiver::response(uint answerCode, const QVariantMap& answerResults) {
    // The flag outlives the signal: requestPortal() reads it before entering the loop, where an
    // earlier quit would have no effect, and again afterwards to tell an answer from a timeout.
    answered = true;
    code = answerCode;
    results = answerResults;
    emit done();
}

} // namespace detail

QString portalToken() {
    // The atomic counter gives each caller its own number, even across threads; the first token is
    // "murivo1".
    static std::atomic<int> counter{0};
    return QStringLiteral("murivo%1").arg(++counter);
}

QString portalHandlePath(const QDBusConnection& bus, const QString& kind, const QString& token) {
    QString sender = bus.baseService().mid(1); // ":1.42" -> "1_42"
    // A dot is not allowed in a D-Bus object path.
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return portalPath + QLatin1Char('/') + kind + QLatin1Char('/') + sender + QLatin1Char('/') + token;
}

PortalAnswer requestPortal(const QDBusConnection& bus, const QString& interface, const QString& method,
                           QVariantList arguments, int timeoutMs) {
    const QString token = portalToken();
    // The last argument must be the options map; a value of another kind would be taken off the
    // list and lost.
    QVariantMap options = arguments.isEmpty() ? QVariantMap() : arguments.takeLast().toMap();
    options.insert(QStringLiteral("handle_token"), token);
    arguments << options;

    QDBusConnection connection = bus;
    const QString requestPath = portalHandlePath(bus, QStringLiteral("request"), token);
    detail::ResponseReceiver receiver;
    connection.connect(QString(), requestPath, QStringLiteral("org.freedesktop.portal.Request"),
                       QStringLiteral("Response"), &receiver, SLOT(response(uint, QVariantMap)));

    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, interface, method);
    call.setArguments(arguments);
    QDBusPendingCallWatcher watcher(connection.asyncCall(call, timeoutMs));

    PortalAnswer answer;
    QEventLoop loop;
    QObject::connect(&receiver, &detail::ResponseReceiver::done, &loop, &QEventLoop::quit);
    // A successful reply only means that the request was accepted, so the loop keeps waiting for
    // the signal; only an error ends it here.
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, [&] {
        if (watcher.isError()) {
            answer.error = watcher.error().name() + QStringLiteral(": ") + watcher.error().message();
            loop.quit();
        }
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!receiver.answered) {
        // Clicks and keys for Murivo's own windows are held back until the wait is over, so the
        // user cannot start something else in the middle of it.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    connection.disconnect(QString(), requestPath, QStringLiteral("org.freedesktop.portal.Request"),
                          QStringLiteral("Response"), &receiver, SLOT(response(uint, QVariantMap)));

    // An answer that did arrive takes precedence over an error or the timeout.
    if (receiver.answered) {
        answer.outcome = receiver.code == 0   ? PortalAnswer::Outcome::Granted
                         : receiver.code == 1 ? PortalAnswer::Outcome::Cancelled
                                              : PortalAnswer::Outcome::Refused;
        answer.results = receiver.results;
        return answer;
    }
    if (!answer.error.isEmpty()) {
        answer.outcome = PortalAnswer::Outcome::NoPortal;
        return answer;
    }
    // Nothing in time: withdraw the request, so that a dialog still open goes away.
    connection.call(QDBusMessage::createMethodCall(portalService, requestPath,
                                                   QStringLiteral("org.freedesktop.portal.Request"),
                                                   QStringLiteral("Close")),
                    QDBus::NoBlock);
    answer.outcome = PortalAnswer::Outcome::NoAnswer;
    return answer;
}

} // namespace murivo::platform::wayland
