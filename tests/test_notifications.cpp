// Balloons through the desktop's notification service, as used when the tray icon lives in a
// StatusNotifier host: each progress balloon replaces the one before it, so a run of thousands of rows
// leaves one notification, not thousands. The service here is a recording one on a private bus.
#include "frm_Main/BalloonWindow.h"
#include "frm_Main/TrayIcon.h"
#include "platform/dbus/DbusNotifications.h"
#include "resources/Resources.h"
#include "tests/support/DbusSession.h"
#include "tests/support/TopLevels.h"
#include "tests/support/XvfbServer.h"

#include <QApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QMenu>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <functional>
#include <mutex>

using namespace murivo;
using namespace murivo::test;

namespace {

struct Call {
    quint32 replaces = 0;
    QString summary;
    QString body;
    int timeout = 0;
    bool transient = false;
};

// org.freedesktop.Notifications, recording what it is asked.
class NotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    bool refuse = false;
    bool silent = false; // takes each call and never answers it
    QList<Call> calls;
    QList<quint32> closed;
    quint32 lastId = 0;

public slots:
    quint32 Notify(const QString& /*app*/, quint32 replaces, const QString& /*icon*/, const QString& summary,
                   const QString& body, const QStringList& /*actions*/, const QVariantMap& hints,
                   int timeout) {
        if (silent) {
            setDelayedReply(true); // and no reply is ever sent
            return 0;
        }
        if (refuse) {
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("no notifications now"));
            return 0;
        }
        calls << Call{replaces, summary, body, timeout, hints.value(QStringLiteral("transient")).toBool()};
        lastId = replaces != 0 ? replaces : lastId + 1;
        return lastId;
    }
    void CloseNotification(quint32 id) { closed << id; }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
};

// Enough of a StatusNotifier watcher for Qt to put its tray icon there.
class Watcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return m_items; }
public slots:
    void RegisterStatusNotifierItem(const QString& item) { m_items << item; }
    void RegisterStatusNotifierHost(const QString& /*host*/) {}

private:
    QStringList m_items;
};

// A StatusNotifier watcher that takes every call and never answers, as a hung desktop panel does.
class SilentWatcher : public QDBusVirtualObject {
public:
    QString introspect(const QString& /*path*/) const override { return {}; }
    bool handleMessage(const QDBusMessage& /*message*/, const QDBusConnection& /*connection*/) override {
        return true; // taken, and never answered
    }
};

// The service side: its own thread and bus connection, as a real daemon would be, so that the
// program's blocking calls can be answered.
class ServiceThread : public QThread {
    Q_OBJECT
public:
    void run() override {
        QDBusConnection bus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("server"));
        NotificationServer server;
        Watcher watcher;
        QObject control;
        {
            const std::lock_guard lock(m_mutex);
            m_server = &server;
            m_watcher = &watcher;
            m_control = &control;
            m_bus = &bus;
        }
        bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                           QDBusConnection::ExportAllSlots);
        bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
        m_ready.release();
        exec();
        const std::lock_guard lock(m_mutex);
        m_server = nullptr;
        QDBusConnection::disconnectFromBus(QStringLiteral("server"));
    }
    void waitReady() { m_ready.acquire(); }
    // Runs on the service's thread and waits for it.
    void onService(const std::function<void(QDBusConnection&, NotificationServer&, Watcher&)>& what) {
        QMetaObject::invokeMethod(
            m_control, [&] { what(*m_bus, *m_server, *m_watcher); }, Qt::BlockingQueuedConnection);
    }
    QList<Call> calls() {
        QList<Call> result;
        onService([&](QDBusConnection&, NotificationServer& s, Watcher&) { result = s.calls; });
        return result;
    }
    QList<quint32> closed() {
        QList<quint32> result;
        onService([&](QDBusConnection&, NotificationServer& s, Watcher&) { result = s.closed; });
        return result;
    }
    quint32 lastId() {
        quint32 result = 0;
        onService([&](QDBusConnection&, NotificationServer& s, Watcher&) { result = s.lastId; });
        return result;
    }
    void clear() {
        onService([](QDBusConnection&, NotificationServer& s, Watcher&) {
            s.calls.clear();
            s.closed.clear();
        });
    }

private:
    std::mutex m_mutex;
    QSemaphore m_ready;
    NotificationServer* m_server = nullptr;
    Watcher* m_watcher = nullptr;
    QObject* m_control = nullptr;
    QDBusConnection* m_bus = nullptr;
};

} // namespace

class TestNotifications : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void withoutAStatusNotifierHostOwnBalloonsAreUsed();
    void progressReplacesItself();
    void shortBalloonsAreWithdrawnLongOnesLeftToTheDesktop();
    void titlesAndTextsAreCut();
    void aRefusingServiceLosesNothing();
    void aServiceThatNeverAnswersLosesNoBalloon();
    void aWatcherThatNeverAnswersHoldsNothingUp();

    void cleanupTestCase();

private:
    // A tray icon with a notification client of its own, as each start of the program has.
    std::unique_ptr<TrayIcon> makeTray();
    ServiceThread m_service;
    QMenu m_menu;
    std::unique_ptr<platform::dbus::DbusNotifications> m_notifications;
};

void TestNotifications::initTestCase() {
    m_service.start();
    m_service.waitReady();
}

void TestNotifications::cleanupTestCase() {
    m_service.quit();
    m_service.wait();
}

std::unique_ptr<TrayIcon> TestNotifications::makeTray() {
    m_notifications = std::make_unique<platform::dbus::DbusNotifications>();
    return std::make_unique<TrayIcon>(resources::applicationIcon(), &m_menu, m_notifications.get(), nullptr);
}

void TestNotifications::withoutAStatusNotifierHostOwnBalloonsAreUsed() {
    auto tray = makeTray();
    QVERIFY(!tray->usesDesktopNotifications());
    tray->notify(QStringLiteral("Started"), QStringLiteral("Drawing started"), 5000);
    QCOMPARE(visibleTopLevels<BalloonWindow>().size(), 1);
    QTest::qWait(100);
    QVERIFY(m_service.calls().isEmpty());
    tray->balloon()->withdraw();

    // From here on a StatusNotifier host is on the bus.
    bool registered = false;
    m_service.onService([&](QDBusConnection& bus, NotificationServer&, Watcher& watcher) {
        registered =
            bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                               QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties) &&
            bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    });
    QVERIFY(registered);
}

void TestNotifications::progressReplacesItself() {
    auto tray = makeTray();
    QVERIFY(tray->usesDesktopNotifications());
    m_service.clear();
    constexpr int rows = 300;
    for (int row = 0; row < rows; ++row) {
        tray->notify(QStringLiteral("Progress"), QStringLiteral("%1/%2").arg(row).arg(rows - 1), 100);
        QCoreApplication::processEvents(); // as a run pumps once per row
    }
    const auto lastBody = [this] {
        const QList<Call> calls = m_service.calls();
        return calls.isEmpty() ? QString() : calls.constLast().body;
    };
    QTRY_COMPARE(lastBody(), QStringLiteral("299/299")); // the newest always arrives
    const QList<Call> calls = m_service.calls();
    QVERIFY(visibleTopLevels<BalloonWindow>().isEmpty());
    QVERIFY(calls.size() <= rows);
    QCOMPARE(calls.constFirst().replaces, 0u);
    const quint32 id = m_service.lastId();
    for (qsizetype i = 1; i < calls.size(); ++i) {
        QCOMPARE(calls[i].replaces, id); // every later one replaces the first: one entry in all
    }
    QCOMPARE(calls.constLast().timeout, 100);
    QVERIFY(calls.constLast().transient);
}

void TestNotifications::shortBalloonsAreWithdrawnLongOnesLeftToTheDesktop() {
    auto tray = makeTray();
    m_service.clear();
    tray->notify(QStringLiteral("Paused"), QStringLiteral("Operation Pause Press F6 to resume"), 300);
    QTRY_COMPARE(m_service.calls().size(), 1);
    const quint32 id = m_service.lastId();
    QTRY_COMPARE_WITH_TIMEOUT(m_service.closed(), QList<quint32>{id}, 3000);

    m_service.clear();
    tray->notify(QStringLiteral("Cursor possiotion"), QStringLiteral("Y = 1      X = 2"), 10000);
    QTRY_COMPARE(m_service.calls().size(), 1);
    QCOMPARE(m_service.calls().constLast().timeout, -1);
    QVERIFY(!m_service.calls().constLast().transient);
    QTest::qWait(500);
    QVERIFY(m_service.closed().isEmpty());
}

void TestNotifications::titlesAndTextsAreCut() {
    auto tray = makeTray();
    m_service.clear();
    tray->notify(QString(100, QLatin1Char('t')), QString(400, QLatin1Char('x')), 5000);
    QTRY_COMPARE(m_service.calls().size(), 1);
    QCOMPARE(m_service.calls().constFirst().summary.size(), 63);
    QCOMPARE(m_service.calls().constFirst().body.size(), 255);
}

void TestNotifications::aRefusingServiceLosesNothing() {
    auto tray = makeTray();
    QVERIFY(tray->usesDesktopNotifications());
    m_service.onService([](QDBusConnection&, NotificationServer& server, Watcher&) { server.refuse = true; });
    tray->notify(QStringLiteral("Cancelled"), QStringLiteral("Operation cancelled"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(visibleTopLevels<BalloonWindow>().size(), 1, 10000);
    QCOMPARE(visibleTopLevels<BalloonWindow>().constFirst()->text(), QStringLiteral("Operation cancelled"));
}

void TestNotifications::aServiceThatNeverAnswersLosesNoBalloon() {
    auto tray = makeTray();
    QVERIFY(tray->usesDesktopNotifications());
    m_service.onService([](QDBusConnection&, NotificationServer& server, Watcher&) {
        server.refuse = false;
        server.silent = true;
    });
    // The service takes the call and never answers: the balloon shows in Murivo's own window instead,
    // not when the bus gives up on the call (25 s).
    tray->notify(QStringLiteral("Cancelled"), QStringLiteral("Operation cancelled"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(visibleTopLevels<BalloonWindow>().size(), 1, 5000);
    QCOMPARE(visibleTopLevels<BalloonWindow>().constFirst()->text(), QStringLiteral("Operation cancelled"));
    tray->balloon()->withdraw();
    m_service.onService(
        [](QDBusConnection&, NotificationServer& server, Watcher&) { server.silent = false; });
}

void TestNotifications::aWatcherThatNeverAnswersHoldsNothingUp() {
    // The StatusNotifier watcher's name is on the bus, but whatever it is asked it never answers.
    SilentWatcher silent;
    bool swapped = false;
    m_service.onService([&](QDBusConnection& bus, NotificationServer&, Watcher&) {
        bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        swapped = bus.registerVirtualObject(QStringLiteral("/StatusNotifierWatcher"), &silent) &&
                  bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    });
    QVERIFY(swapped);
    QElapsedTimer made;
    made.start();
    auto tray = makeTray();
    // Each question waits half a second at most; a tray icon would wait for the watcher without end
    // (Qt's calls have no time limit), so there is none, as without a tray.
    QVERIFY2(made.elapsed() < 5000, qPrintable(QStringLiteral("%1 ms").arg(made.elapsed())));
    QVERIFY(!tray->usesDesktopNotifications());
    QVERIFY(tray->icon() == nullptr);
    QVERIFY(!tray->trayAvailable());
    tray->notify(QStringLiteral("Started"), QStringLiteral("Drawing started"), 5000);
    QTRY_COMPARE(visibleTopLevels<BalloonWindow>().size(), 1);
    m_service.onService([&](QDBusConnection& bus, NotificationServer&, Watcher&) {
        bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    });
}

int main(int argc, char** argv) {
    XvfbServer xvfb;
    DbusSession bus;
    if (!xvfb.running() || !bus.running()) {
        qCritical("cannot start Xvfb or dbus-daemon");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    TestNotifications test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_notifications.moc"
