/*
 * Teaches Qt's D-Bus layer to write and read the two portal structures, so that they can travel
 * inside a QVariant, alone or in lists.
 */
#include "platform/wayland/PortalTypes.h"

#include <QDBusMetaType>

using murivo::platform::wayland::PortalShortcut;
using murivo::platform::wayland::PortalStream;

// The order of the fields is the wire format: the number first, then the properties. The reading
// operator must keep the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalStream& stream) {
    argument.beginStructure();
    argument << stream.node << stream.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalStream& stream) {
    argument.beginStructure();
    argument >> stream.node >> stream.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

namespace murivo::platform::wayland {

// The list types need their own registration, since whole lists are what the requests carry. Both
// connect() functions call this, so it may run more than once.
void registerPortalTypes() {
    qDBusRegisterMetaType<PortalStream>();
    qDBusRegisterMetaType<QList<PortalStream>>();
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
}

} // namespace murivo::platform::wayland
