#pragma once

#include <QDBusArgument>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace murivo::platform::wayland {

// A portal structure of a number and properties, a(ua{sv}): a ScreenCast stream (its PipeWire node).
struct PortalStream {
    uint node = 0;
    QVariantMap properties;
};

// A portal structure of a name and properties, a(sa{sv}): a global shortcut.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

// Makes the two structures known to Qt's D-Bus type system; call before any portal message is built.
void registerPortalTypes();

} // namespace murivo::platform::wayland

QDBusArgument& operator<<(QDBusArgument& argument, const murivo::platform::wayland::PortalStream& stream);
const QDBusArgument& operator>>(const QDBusArgument& argument,
                                murivo::platform::wayland::PortalStream& stream);
QDBusArgument& operator<<(QDBusArgument& argument, const murivo::platform::wayland::PortalShortcut& shortcut);
const QDBusArgument& operator>>(const QDBusArgument& argument,
                                murivo::platform::wayland::PortalShortcut& shortcut);

Q_DECLARE_METATYPE(murivo::platform::wayland::PortalStream)
Q_DECLARE_METATYPE(murivo::platform::wayland::PortalShortcut)
