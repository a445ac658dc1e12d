#include "frm_Main/TrayIcon.h"

#include "frm_Main/BalloonWindow.h"

#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>

#ifdef MURIVO_DESKTOP_NOTIFICATIONS
#include "frm_Main/DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#endif

namespace murivo {

namespace {

constexpr int maxTitle = 63;
constexpr int maxText = 255;
// The system withdraws balloons of 10000 ms or more; Murivo's own window keeps them this long.
constexpr int longestOwnBalloon = 30000;

#ifdef MURIVO_DESKTOP_NOTIFICATIONS
// Qt puts the icon into a StatusNotifier host, not an XEmbed tray, when one is registered; its own
// balloons then become new desktop notifications each time, so Murivo sends them itself.
bool statusNotifierHostRegistered() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr ||
        !bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
        return false;
    }
    QDBusInterface watcher(QStringLiteral("org.kde.StatusNotifierWatcher"),
                           QStringLiteral("/StatusNotifierWatcher"),
                           QStringLiteral("org.kde.StatusNotifierWatcher"), bus);
    return watcher.property("IsStatusNotifierHostRegistered").toBool();
}
#endif

} // namespace

TrayIcon::TrayIcon(const QIcon& icon, QMenu* menu, QObject* parent)
    : QObject(parent)
    , m_icon(new QSystemTrayIcon(icon, this))
    , m_menu(menu)
    , m_balloon(new BalloonWindow()) {
    setObjectName(QStringLiteral("JvTrayIcon1"));
    m_icon->setObjectName(QStringLiteral("JvTrayIcon1Icon"));
    m_icon->setContextMenu(menu); // the right click
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && m_menu != nullptr) {
            m_menu->popup(QCursor::pos()); // the left click opens the same menu
        }
    });
#ifdef MURIVO_DESKTOP_NOTIFICATIONS
    if (statusNotifierHostRegistered() && DesktopNotifications::serviceAvailable()) {
        m_desktop = new DesktopNotifications(this);
        connect(m_desktop, &DesktopNotifications::failed, this, &TrayIcon::showOwnBalloon);
    }
#endif
    m_icon->show();
}

TrayIcon::~TrayIcon() {
    delete m_balloon; // a top-level window of its own
}

bool TrayIcon::trayAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable() && m_icon->isVisible();
}

void TrayIcon::notify(const QString& title, const QString& text, int ms) {
    const QString shortTitle = title.left(maxTitle);
    const QString shortText = text.left(maxText);
    emit notified(shortTitle, shortText, ms);
#ifdef MURIVO_DESKTOP_NOTIFICATIONS
    if (m_desktop != nullptr) {
        m_desktop->show(shortTitle, shortText, ms);
        return;
    }
#endif
    showOwnBalloon(shortTitle, shortText, ms);
}

void TrayIcon::showOwnBalloon(const QString& title, const QString& text, int ms) {
    // Where the icon is takes a round trip to the display; the balloon asks only when it moves.
    m_balloon->showBalloon(title, text, qBound(1, ms, longestOwnBalloon),
                           [this] { return trayAvailable() ? m_icon->geometry() : QRect(); });
}

} // namespace murivo
