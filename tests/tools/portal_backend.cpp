// A desktop portal backend for tests: the org.freedesktop.impl.portal side of RemoteDesktop, ScreenCast
// and GlobalShortcuts, answering as a scenario says and recording every call. The real portal frontend
// (xdg-desktop-portal) finds it through a .portal file and talks to it as it would to GNOME's or KDE's.
//
//   portal_backend --name BUS_NAME [--start allow|cancel|refuse|silent] [--devices N]
//                  [--stream NODE:X,Y,WxH]... [--stream-without-position]
//                  [--shortcuts allow|cancel|silent] [--refuse-shortcut ID]...
//                  [--workspace WxH] [--fail INTERFACE]... [--die-on INTERFACE.METHOD]
//
// --workspace: asked for one source only (not "multiple"), Start answers with one stream of the whole
// workspace, of that size and without a position, as KDE does. --fail: every call of that interface
// ("GlobalShortcuts") is answered with a D-Bus error, as by a backend that lacks it. --die-on: the
// backend ends when that call reaches it, without answering.
//
// Says "ready" on standard output once it owns its name, then one line per call it receives, such as
// "RemoteDesktop.Start", "motion 44 10,20", "button 272 1", "GlobalShortcuts.BindShortcuts start:F10 ...",
// "Session.Close". Reads commands on standard input: "activate ID" sends the shortcut's Activated
// signal (and Deactivated after it), "close" ends the remote-desktop session from the desktop's side.
#include "platform/wayland/PortalTypes.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QDateTime>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QStringList>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

using murivo::platform::wayland::PortalShortcut;
using murivo::platform::wayland::PortalStream;

namespace {

// Calls arrive on this path and on the paths below it, and the GlobalShortcuts signals are sent
// from it; the session's Closed signal goes out from the session's own path instead.
const QString root = QStringLiteral("/org/freedesktop/portal/desktop");

// Flushes after each line because standard output to a pipe is block-buffered: a test waiting for
// "ready" or for a call's line would otherwise wait on text still held here.
void say(const QString& line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// What the command line asked for; the defaults grant everything. The words in start and shortcuts
// are not checked when parsed: handleMessage compares them, and one it does not know counts as a
// refusal (start) or a cancel (shortcuts).
struct Scenario {
    QString start = QStringLiteral("allow");
    uint devices = 2;
    struct Stream {
        uint node;
        int x, y, width, height;
    };
    // Never empty once main() has parsed the options: with no --stream given, it puts in one of
    // 1600 x 1000 at 0,0 on node 44.
    QList<Stream> streams;
    bool positions = true;
    QString shortcuts = QStringLiteral("allow");
    QStringList refusedShortcuts;
    // Zero means no --workspace: Start then answers with the streams above, whether or not several
    // sources were asked for.
    int workspaceWidth = 0;
    int workspaceHeight = 0;
    // Short interface names, such as "GlobalShortcuts", while dieOn holds interface and method,
    // such as "RemoteDesktop.Start".
    QStringList failing;
    QString dieOn;
};

// Marshals two ints as one D-Bus structure, the form in which a stream's position and size travel.
// Without beginStructure and endStructure they would be two separate values, which cannot stand as
// one entry of a property map.
QDBusArgument pair(int a, int b) {
    QDBusArgument argument;
    argument.beginStructure();
    argument << a << b;
    argument.endStructure();
    return argument;
}

// One virtual object answers for the whole subtree, so a session or request path needs no object
// of its own. It remembers one desktop session and one shortcut session; a later CreateSession of
// the same kind replaces the path, and the signals then go to the newer one.
class Backend final : public QDBusVirtualObject {
public:
    explicit Backend(Scenario scenario)
        : m_scenario(std::move(scenario)) {}

    QString introspect(const QString& /*path*/) const override { return {}; }

    // Returns true on every path, which tells Qt that the message is dealt with, so each branch
    // has to send the answer itself or deliberately leave the caller waiting. The branches run
    // from the general calls to the ones the scenario steers, and the order matters where names
    // overlap.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // The last part of the name is enough to tell the portals apart:
        // "org.freedesktop.impl.portal.RemoteDesktop" gives "RemoteDesktop", the form used in the
        // output and in --fail and --die-on.
        const QString interface = message.interface().section(QLatin1Char('.'), -1);
        const QString member = message.member();
        const QVariantList args = message.arguments();
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
            return properties(message, connection);
        }
        if (interface == QLatin1String("Session") || interface == QLatin1String("Request")) {
            say(interface + QLatin1Char('.') + member);
            connection.send(message.createReply());
            return true;
        }
        if (member == QLatin1String("NotifyPointerMotionAbsolute")) {
            // Arguments 2 to 4 are the stream's node and the position in it. The doubles print in
            // their shortest form, up to six significant digits: 10.0 becomes "10" and 10.5 stays
            // "10.5".
            say(QStringLiteral("motion %1 %2,%3")
                    .arg(args[2].toUInt())
                    .arg(args[3].toDouble())
                    .arg(args[4].toDouble()));
            connection.send(message.createReply());
            return true;
        }
        if (member == QLatin1String("NotifyPointerButton")) {
            say(QStringLiteral("button %1 %2").arg(args[2].toInt()).arg(args[3].toUInt()));
            connection.send(message.createReply());
            return true;
        }
        // Has to follow the two branches above, whose methods also begin with "Notify" and would
        // lose their details here.
        if (member.startsWith(QLatin1String("Notify"))) {
            say(member);
            connection.send(message.createReply());
            return true;
        }
        // Collects the details of the call as the branches below decode them, and is written in
        // one piece. The --die-on comparison has to come before anything is appended, as it
        // matches the bare "Interface.Method".
        QString line = interface + QLatin1Char('.') + member;
        // Tested before --die-on, so a call named by both gets the error and the process lives on.
        if (m_scenario.failing.contains(interface)) {
            say(line + QStringLiteral(" failed"));
            connection.send(message.createErrorReply(
                QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                QStringLiteral("No such interface \"org.freedesktop.impl.portal.%1\"").arg(interface)));
            return true;
        }
        if (line == m_scenario.dieOn) {
            say(line + QStringLiteral(" died"));
            // Ends at once, with no destructors and no reply, as a crash would. The line above is
            // not lost, since say() has already flushed it.
            std::_Exit(3);
        }
        // The reply is a response code and a map of results. A method that no branch below knows
        // keeps these values and so succeeds with an empty map.
        QVariantMap results;
        uint response = 0;
        if (member == QLatin1String("CreateSession")) {
            const QString session = args[1].value<QDBusObjectPath>().path();
            if (interface == QLatin1String("GlobalShortcuts")) {
                // Kept for activate(), which has to name the session in its signals.
                m_shortcutSession = session;
                line += QLatin1Char(' ') + describe(options(args[3]).value(QStringLiteral("shortcuts")));
                // The token is the last part of the session's path: a path ending in
                // "/session/1_5/abc" prints "token=abc".
                line += QLatin1String(" token=") + session.section(QLatin1Char('/'), -1);
            } else {
                // Taken for any interface other than GlobalShortcuts; closeSession() sends its
                // signal from this path.
                m_desktopSession = session;
            }
        } else if (member == QLatin1String("SelectDevices")) {
            line += QStringLiteral(" types=%1").arg(options(args[3]).value(QStringLiteral("types")).toUInt());
        } else if (member == QLatin1String("SelectSources")) {
            const QVariantMap o = options(args[3]);
            // Start carries no such option, so the choice is kept until then. A missing "multiple"
            // reads as false, which with --workspace leads to the single stream of the whole
            // workspace.
            m_multiple = o.value(QStringLiteral("multiple")).toBool();
            line += QStringLiteral(" types=%1 multiple=%2")
                        .arg(o.value(QStringLiteral("types")).toUInt())
                        .arg(o.value(QStringLiteral("multiple")).toBool() ? QStringLiteral("true")
                                                                          : QStringLiteral("false"));
        } else if (member == QLatin1String("Start")) {
            if (m_scenario.start == QLatin1String("silent")) {
                say(line);
                message.setDelayedReply(true); // the dialog stays open, and nobody answers it
                // Kept for as long as the backend runs and never answered, so the caller waits
                // until it gives up by itself.
                m_unanswered << message;
                return true;
            }
            // 0 is success, 1 a cancel by the user and 2 any other ending. The devices and streams
            // are filled in whichever it is, so only this code tells the caller how the dialog
            // ended.
            response = m_scenario.start == QLatin1String("allow")    ? 0
                       : m_scenario.start == QLatin1String("cancel") ? 1
                                                                     : 2;
            results.insert(QStringLiteral("devices"), m_scenario.devices);
            QList<PortalStream> streams;
            // For example, "--workspace 3200x1000" without "multiple" gives one stream, node 90,
            // of size 3200 x 1000. With "multiple" the same scenario answers with the --stream
            // list.
            if (!m_multiple && m_scenario.workspaceWidth > 0) {
                PortalStream workspace{90, {}};
                workspace.properties.insert(
                    QStringLiteral("size"),
                    QVariant::fromValue(pair(m_scenario.workspaceWidth, m_scenario.workspaceHeight)));
                workspace.properties.insert(QStringLiteral("source_type"), uint(1));
                streams << workspace;
            }
            // The list is empty when the workspace stream was given above, so the two kinds never
            // mix in one answer.
            for (const Scenario::Stream& s : m_multiple || m_scenario.workspaceWidth == 0
                                                 ? m_scenario.streams
                                                 : QList<Scenario::Stream>()) {
                PortalStream stream{s.node, {}};
                if (m_scenario.positions) {
                    stream.properties.insert(QStringLiteral("position"), QVariant::fromValue(pair(s.x, s.y)));
                }
                stream.properties.insert(QStringLiteral("size"),
                                         QVariant::fromValue(pair(s.width, s.height)));
                stream.properties.insert(QStringLiteral("source_type"), uint(1));
                streams << stream;
            }
            results.insert(QStringLiteral("streams"), QVariant::fromValue(streams));
        } else if (member == QLatin1String("BindShortcuts")) {
            QList<PortalShortcut> wanted;
            // An array of structures reaches us still marshalled, as a QDBusArgument, and is
            // decoded here into the type that registerPortalTypes() made known.
            args[2].value<QDBusArgument>() >> wanted;
            QList<PortalShortcut> bound;
            for (const PortalShortcut& shortcut : wanted) {
                // Written for every shortcut asked for, refused ones too, so the output shows the
                // request and not the outcome.
                line += QLatin1Char(' ') + shortcut.id + QLatin1Char(':') +
                        shortcut.properties.value(QStringLiteral("preferred_trigger")).toString();
                // A refused shortcut is merely missing from the answer while the response can
                // still be 0: with "start" and "stop" wanted and "--refuse-shortcut stop", the
                // caller gets a success that lists only "start".
                if (!m_scenario.refusedShortcuts.contains(shortcut.id)) {
                    PortalShortcut given{shortcut.id, {}};
                    given.properties.insert(QStringLiteral("description"),
                                            shortcut.properties.value(QStringLiteral("description")));
                    given.properties.insert(QStringLiteral("trigger_description"),
                                            shortcut.properties.value(QStringLiteral("preferred_trigger")));
                    bound << given;
                }
            }
            // Tested after the loop so that the line still lists the shortcuts while the dialog
            // stays open.
            if (m_scenario.shortcuts == QLatin1String("silent")) {
                say(line);
                message.setDelayedReply(true);
                m_unanswered << message;
                return true;
            }
            response = m_scenario.shortcuts == QLatin1String("allow") ? 0 : 1;
            results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(bound));
        }
        // Before the reply, so the line is already out when the caller learns of the answer.
        say(line);
        connection.send(message.createReply(QVariantList{response, results}));
        return true;
    }

    // Needs an earlier CreateSession on GlobalShortcuts for the session's path. The id is sent as
    // given, without checking that it was bound, and both signals carry the same time in
    // milliseconds, as the arguments are built once.
    void activate(const QString& id) {
        const QVariantList args{QVariant::fromValue(QDBusObjectPath(m_shortcutSession)), id,
                                QVariant::fromValue(qulonglong(QDateTime::currentMSecsSinceEpoch())),
                                QVariantMap()};
        for (const char* signal : {"Activated", "Deactivated"}) {
            QDBusMessage message = QDBusMessage::createSignal(
                root, QStringLiteral("org.freedesktop.impl.portal.GlobalShortcuts"),
                QString::fromLatin1(signal));
            message.setArguments(args);
            QDBusConnection::sessionBus().send(message);
        }
    }

    void closeSession() {
        QDBusMessage message = QDBusMessage::createSignal(
            m_desktopSession, QStringLiteral("org.freedesktop.impl.portal.Session"),
            QStringLiteral("Closed"));
        QDBusConnection::sessionBus().send(message);
    }

private:
    // A map inside a call's arguments normally arrives still marshalled; the last line serves a
    // value that is already a plain map. A missing option is then simply absent, and the callers
    // read it as 0, false or empty.
    static QVariantMap options(const QVariant& value) {
        if (value.canConvert<QDBusArgument>()) {
            QVariantMap map;
            value.value<QDBusArgument>() >> map;
            return map;
        }
        return value.toMap();
    }

    // Two shortcuts "start" and "stop" give "shortcuts=start,stop"; without the option the result
    // is "shortcuts=", so the line keeps its form.
    static QString describe(const QVariant& value) {
        QList<PortalShortcut> shortcuts;
        if (value.canConvert<QDBusArgument>()) {
            value.value<QDBusArgument>() >> shortcuts;
        }
        QStringList ids;
        for (const PortalShortcut& shortcut : shortcuts) {
            ids << shortcut.id;
        }
        return QStringLiteral("shortcuts=") + ids.join(QLatin1Char(','));
    }

    // Argument 0 names the interface asked about and argument 1, for Get, the property. Both
    // methods answer from one map built for that interface, so they cannot disagree.
    bool properties(const QDBusMessage& message, const QDBusConnection& connection) {
        const QString interface = message.arguments().value(0).toString();
        QVariantMap all{{QStringLiteral("version"), uint(1)}};
        if (interface.endsWith(QLatin1String("RemoteDesktop"))) {
            all.insert(QStringLiteral("AvailableDeviceTypes"), uint(7));
        } else if (interface.endsWith(QLatin1String("ScreenCast"))) {
            all.insert(QStringLiteral("AvailableSourceTypes"), uint(3));
            all.insert(QStringLiteral("AvailableCursorModes"), uint(7));
        }
        if (message.member() == QLatin1String("GetAll")) {
            connection.send(message.createReply(QVariant::fromValue(all)));
        } else if (message.member() == QLatin1String("Get")) {
            // Get returns a variant by the D-Bus standard, hence the QDBusVariant around the
            // value; GetAll returns the map itself.
            connection.send(message.createReply(
                QVariant::fromValue(QDBusVariant(all.value(message.arguments().value(1).toString())))));
        } else {
            connection.send(message.createErrorReply(QDBusError::NotSupported, QStringLiteral("read-only")));
        }
        return true;
    }

    Scenario m_scenario;
    QString m_desktopSession;
    QString m_shortcutSession;
    QList<QDBusMessage> m_unanswered;
    // Set by SelectSources and read by Start; it outlasts a session, until the next SelectSources.
    bool m_multiple = false;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    murivo::platform::wayland::registerPortalTypes();
    Scenario scenario;
    QString name;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        // Read ahead for every option; the ++i at the end skips it once used. A flag without a
        // value, or an unknown word, continues past that step, so the next word is read as an
        // option of its own.
        const QString value = i + 1 < args.size() ? args[i + 1] : QString();
        if (arg == QLatin1String("--name")) {
            name = value;
        } else if (arg == QLatin1String("--start")) {
            scenario.start = value;
        } else if (arg == QLatin1String("--devices")) {
            scenario.devices = value.toUInt();
        } else if (arg == QLatin1String("--stream")) {
            // NODE:X,Y,WxH
            const QStringList parts = value.split(QRegularExpression(QStringLiteral("[:,x]")));
            // "44:0,0,1600x1000" splits into 44, 0, 0, 1600 and 1000. value() gives an empty
            // string for a missing part, which becomes 0, and a minus sign is no separator, so a
            // stream may lie left of or above the origin.
            scenario.streams << Scenario::Stream{parts.value(0).toUInt(), parts.value(1).toInt(),
                                                 parts.value(2).toInt(), parts.value(3).toInt(),
                                                 parts.value(4).toInt()};
        } else if (arg == QLatin1String("--stream-without-position")) {
            scenario.positions = false;
            continue;
        } else if (arg == QLatin1String("--shortcuts")) {
            scenario.shortcuts = value;
        } else if (arg == QLatin1String("--refuse-shortcut")) {
            scenario.refusedShortcuts << value;
        } else if (arg == QLatin1String("--workspace")) {
            const QStringList parts = value.split(QLatin1Char('x'));
            scenario.workspaceWidth = parts.value(0).toInt();
            scenario.workspaceHeight = parts.value(1).toInt();
        } else if (arg == QLatin1String("--fail")) {
            scenario.failing << value;
        } else if (arg == QLatin1String("--die-on")) {
            scenario.dieOn = value;
        } else {
            continue;
        }
        ++i;
    }
    if (scenario.streams.isEmpty()) {
        scenario.streams << Scenario::Stream{44, 0, 0, 1600, 1000};
    }
    Backend backend(scenario);
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object goes first, so that whoever sees the name appear finds something to answer there.
    // Taking the name fails if another process owns it.
    if (!bus.registerVirtualObject(root, &backend, QDBusConnection::SubPath) || !bus.registerService(name)) {
        std::fprintf(stderr, "portal_backend: cannot take %s on the session bus\n", qPrintable(name));
        return 1;
    }
    // Commands are read in the same event loop that delivers the D-Bus calls, so the backend's
    // state is never touched by two threads and needs no lock.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        // End of input ends the backend, so a test stops it by closing the pipe, or by ending
        // itself.
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        // A read may end in the middle of a command or hold several: "activate st" waits here
        // until "art" and its newline arrive, and the loop below takes out each complete line.
        pending.append(buffer, qsizetype(n));
        qsizetype end = 0;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString command = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            if (command.startsWith(QLatin1String("activate "))) {
                backend.activate(command.mid(9));
            } else if (command == QLatin1String("close")) {
                backend.closeSession();
            }
        }
    });
    // Only now is the name owned and the input watched. Calls and commands that come before exec()
    // starts wait in their queues and are not lost.
    say(QStringLiteral("ready"));
    return QCoreApplication::exec();
}
