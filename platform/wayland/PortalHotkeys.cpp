#include "platform/wayland/PortalHotkeys.h"

#include "platform/wayland/PortalRequest.h"
#include "platform/wayland/PortalTypes.h"

#include <QDBusMessage>

#include <array>

namespace murivo::platform::wayland {

namespace {

const QString globalShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// KDE keys the shortcuts' settings by the session's token: the same token every time, so that a key
// the user moved elsewhere stays where they put it.
const QString sessionToken = QStringLiteral("murivo");

constexpr std::array<PortalShortcutKey, 9> keys{{
    {Key::F10, "start", "Start drawing", "F10"},
    {Key::F9, "cancel", "Cancel drawing", "F9"},
    {Key::F7, "pause", "Pause drawing", "F7"},
    {Key::F6, "resume", "Resume drawing from the restore row", "F6"},
    {Key::F4, "restore-row", "Set the restore row", "F4"},
    {{Key::F10, Modifiers::Control}, "start-strokes", "Start drawing in strokes", "CTRL+F10"},
    {{Key::F6, Modifiers::Control},
     "resume-strokes",
     "Resume drawing in strokes from the restore row",
     "CTRL+F6"},
    {{Key::F7, Modifiers::Control}, "show-landing", "Show where the drawing will land", "CTRL+F7"},
    {{Key::F11, Modifiers::Control},
     "check-drawing",
     "Check the drawing and click what did not show",
     "CTRL+F11"},
}};

const PortalShortcutKey* entryOf(Shortcut key) {
    for (const PortalShortcutKey& entry : keys) {
        if (entry.key == key) {
            return &entry;
        }
    }
    return nullptr;
}

QList<PortalShortcut> wanted() {
    QList<PortalShortcut> shortcuts;
    for (const PortalShortcutKey& entry : keys) {
        shortcuts << PortalShortcut{
            QString::fromLatin1(entry.id),
            {{QStringLiteral("description"), QString::fromUtf8(entry.description)},
             {QStringLiteral("preferred_trigger"), QString::fromLatin1(entry.trigger)}}};
    }
    return shortcuts;
}

std::string refusalOf(const PortalAnswer& answer) {
    switch (answer.outcome) {
    case PortalAnswer::Outcome::Cancelled:
        return "The desktop's request to bind Murivo's hotkeys was cancelled: no hotkey is bound.";
    case PortalAnswer::Outcome::NoAnswer:
        return "The desktop did not answer Murivo's request for its hotkeys: no hotkey is bound.";
    default:
        return "The desktop refused Murivo's hotkeys: no hotkey is bound.";
    }
}

} // namespace

std::unique_ptr<PortalHotkeys> PortalHotkeys::connect(const PortalTimeouts& timeouts) {
    registerPortalTypes();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return nullptr;
    }
    // Plasma binds only the shortcuts that CreateSession already names.
    const PortalAnswer created =
        requestPortal(bus, globalShortcuts, QStringLiteral("CreateSession"),
                      {QVariantMap{{QStringLiteral("session_handle_token"), sessionToken},
                                   {QStringLiteral("shortcuts"), QVariant::fromValue(wanted())}}},
                      timeouts.requestMs);
    if (created.outcome == PortalAnswer::Outcome::NoPortal) {
        return nullptr;
    }
    const QString session = portalHandlePath(bus, QStringLiteral("session"), sessionToken);
    if (created.outcome != PortalAnswer::Outcome::Granted) {
        return std::unique_ptr<PortalHotkeys>(new PortalHotkeys(bus, session, {}, refusalOf(created)));
    }
    const PortalAnswer bound = requestPortal(bus, globalShortcuts, QStringLiteral("BindShortcuts"),
                                             {QVariant::fromValue(QDBusObjectPath(session)),
                                              QVariant::fromValue(wanted()), QString(), QVariantMap()},
                                             timeouts.consentMs);
    if (bound.outcome != PortalAnswer::Outcome::Granted) {
        return std::unique_ptr<PortalHotkeys>(new PortalHotkeys(bus, session, {}, refusalOf(bound)));
    }
    QList<PortalShortcut> given;
    const QVariant shortcuts = bound.results.value(QStringLiteral("shortcuts"));
    if (shortcuts.canConvert<QDBusArgument>()) {
        shortcuts.value<QDBusArgument>() >> given;
    }
    QSet<QString> ids;
    for (const PortalShortcut& shortcut : given) {
        ids.insert(shortcut.id);
    }
    return std::unique_ptr<PortalHotkeys>(new PortalHotkeys(bus, session, std::move(ids), {}));
}

PortalHotkeys::PortalHotkeys(QDBusConnection bus, QString session, QSet<QString> bound, std::string refusal)
    : m_bus(std::move(bus))
    , m_session(std::move(session))
    , m_bound(std::move(bound))
    , m_refusal(std::move(refusal)) {
    m_bus.connect(QString(), portalPath, globalShortcuts, QStringLiteral("Activated"), this,
                  SLOT(activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
}

PortalHotkeys::~PortalHotkeys() {
    m_bus.disconnect(QString(), portalPath, globalShortcuts, QStringLiteral("Activated"), this,
                     SLOT(activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    m_bus.call(QDBusMessage::createMethodCall(portalService, m_session,
                                              QStringLiteral("org.freedesktop.portal.Session"),
                                              QStringLiteral("Close")),
               QDBus::NoBlock);
}

bool PortalHotkeys::registerKey(int id, Shortcut shortcut) {
    unregisterKey(id);
    const PortalShortcutKey* entry = entryOf(shortcut);
    if (entry == nullptr || !m_bound.contains(QString::fromLatin1(entry->id))) {
        return false;
    }
    m_keys.insert_or_assign(id, shortcut);
    return true;
}

void PortalHotkeys::unregisterKey(int id) {
    // The portal keeps the binding for the session; a press of a key given back is ignored.
    m_keys.erase(id);
}

void PortalHotkeys::setPressedHandler(PressedHandler handler) {
    m_handler = std::move(handler);
}

void PortalHotkeys::activated(const QDBusObjectPath& session, const QString& shortcut,
                              qulonglong /*timestamp*/, const QVariantMap& /*options*/) {
    if (session.path() != m_session || !m_handler) {
        return;
    }
    for (const auto& [id, key] : m_keys) {
        const PortalShortcutKey* entry = entryOf(key);
        if (entry != nullptr && shortcut == QLatin1String(entry->id)) {
            const PressedHandler handler = m_handler; // the handler may replace itself
            handler(id);
            return;
        }
    }
}

} // namespace murivo::platform::wayland
