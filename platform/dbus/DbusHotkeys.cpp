/*
 * Each key has two ways in: the wrapped hotkeys, which call the handler themselves, and a D-Bus
 * call, whose key name is looked up in the map kept here. Both end in the same handler with the
 * same id. The constructor settles once whether the bus way exists.
 */
#include "platform/dbus/DbusHotkeys.h"

#include "platform/Shortcuts.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusReply>

namespace murivo::platform::dbus {

DbusHotkeys::DbusHotkeys(Hotkeys& inner)
    : m_inner(inner) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    // The object goes up before the name is requested, so a caller who finds the name also finds
    // the object behind it.
    if (!bus.registerObject(QString::fromLatin1(objectPath), this, QDBusConnection::ExportScriptableSlots)) {
        return;
    }
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> taken = bus.interface()->registerService(
        QString::fromLatin1(serviceName), QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    m_offered = taken.isValid() && taken.value() == QDBusConnectionInterface::ServiceRegistered;
    if (!m_offered) {
        bus.unregisterObject(QString::fromLatin1(objectPath));
    }
}

DbusHotkeys::~DbusHotkeys() {
    if (m_offered) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(QString::fromLatin1(objectPath));
        bus.unregisterService(QString::fromLatin1(serviceName));
    }
}

bool DbusHotkeys::registerKey(int id, Shortcut shortcut) {
    const bool grabbed = m_inner.registerKey(id, shortcut);
    // With the method offered, a refused grab still counts as success: the key enters the map,
    // where Press finds it.
    if (!grabbed && !m_offered) {
        return false;
    }
    m_keys[id] = shortcut;
    return true;
}

void DbusHotkeys::unregisterKey(int id) {
    m_inner.unregisterKey(id);
    m_keys.erase(id);
}

void DbusHotkeys::setPressedHandler(PressedHandler handler) {
    // The inner hotkeys get their copy first, since the move below may leave handler empty.
    m_inner.setPressedHandler(handler);
    m_handler = std::move(handler);
}

void DbusHotkeys::Press(const QString& name) {
    const std::optional<Shortcut> pressed = shortcutNamed(name.toStdString());
    if (!pressed) {
        sendErrorReply(QDBusError::InvalidArgs,
                       QStringLiteral("No such key: \"%1\" (Murivo's keys are F10, F9, F7, F6 and F4, alone "
                                      "or after Ctrl+, and Ctrl+F11)")
                           .arg(name));
        return;
    }
    // "ctrl+f9" parses to F9 with Control, so it matches that entry and not plain F9.
    for (const auto& [id, registered] : m_keys) {
        if (registered == *pressed && m_handler) {
            const PressedHandler handler = m_handler; // the handler may replace itself
            handler(id);
            // The handler may have changed m_keys, so the loop must not go on.
            return;
        }
    }
    // A key Murivo does not hold now: as a press of it would, nothing happens.
}

} // namespace murivo::platform::dbus
