/*
 * Binds a fixed table of shortcuts through the desktop portal and turns the portal's signals into
 * calls of the pressed handler. connect() creates a session, binds the table in it and keeps the
 * ids the desktop reports as bound. After that registerKey() asks nothing of the desktop: it only
 * ties a caller's number to a key from that set, and activated() goes back from the portal's id to
 * that number.
 */
#include "platform/wayland/PortalHotkeys.h"

#include "platform/Shortcuts.h"
#include "platform/wayland/PortalRequest.h"
#include "platform/wayland/PortalTypes.h"
#include "platform/wayland/proxies/GlobalShortcutsProxy.h"

#include <array>

namespace murivo::platform::wayland {

namespace {

// KDE keys the shortcuts' settings by the session's token: the same token every time, so that a key
// the user moved elsewhere stays where they put it.
const QString sessionToken = QStringLiteral("murivo");

// A key missing from this table can never be registered. The ids must stay unique, since a press
// is recognised by its id alone.
constexpr std::array<PortalShortcutKey, 9> keys{{
    {Key::F10, "start", "Start drawing"},
    {Key::F9, "cancel", "Cancel drawing"},
    {Key::F7, "pause", "Pause drawing"},
    {Key::F6, "resume", "Resume drawing from the restore row"},
    {Key::F4, "restore-row", "Set the restore row"},
    {{Key::F10, Modifiers::Control}, "start-strokes", "Start drawing in strokes"},
    {{Key::F6, Modifiers::Control}, "resume-strokes", "Resume drawing in strokes from the restore row"},
    {{Key::F7, Modifiers::Control}, "show-landing", "Show where the drawing will land"},
    {{Key::F11, Modifiers::Control}, "check-drawing", "Check the drawing and click what did not show"},
}};

// The modifiers count: F10 finds "start", Ctrl+F10 finds "start-strokes". Null for a key outside
// the table.
const PortalShortcutKey* entryOf(Shortcut key) {
    for (const PortalShortcutKey& entry : keys) {
        if (entry.key == key) {
            return &entry;
        }
    }
    return nullptr;
}

// The trigger is only a preference. The desktop may bind another key, which is why presses are
// matched by id and not by key.
QList<PortalShortcut> wanted() {
    QList<PortalShortcut> shortcuts;
    for (const PortalShortcutKey& entry : keys) {
        shortcuts << PortalShortcut{QString::fromLatin1(entry.id),
                                    {{QStringLiteral("description"), QString::fromUtf8(entry.description)},
                                     {QStringLiteral("preferred_trigger"),
                                      QString::fromStdString(shortcutName(entry.key)).toUpper()}}};
    }
    return shortcuts;
}

// Called once Granted and Unavailable are ruled out, so the default case stands for an answer that
// did not come.
std::string refusalOf(const PortalAnswer& answer) {
    switch (answer.outcome) {
    case PortalAnswer::Outcome::Cancelled:
        return "The desktop's request to bind Murivo's hotkeys was cancelled: no hotkey is bound.";
    default:
        return "The desktop did not answer Murivo's request for its hotkeys: no hotkey is bound.";
    }
}

} // namespace

std::unique_ptr<PortalHotkeys> PortalHotkeys::connect(const PortalTimeouts& timeouts) {
    registerPortalTypes();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return nullptr;
    }
    auto portal = std::make_unique<PortalGlobalShortcutsProxy>(portalService, portalPath, bus);
    portal->setTimeout(timeouts.requestMs);
    // Plasma binds only the shortcuts that CreateSession already names.
    const PortalAnswer created = requestPortal(
        bus,
        {{QStringLiteral("session_handle_token"), sessionToken},
         {QStringLiteral("shortcuts"), QVariant::fromValue(wanted())}},
        [&](const QVariantMap& options) { return portal->CreateSession(options); }, timeouts.requestMs);
    if (created.outcome == PortalAnswer::Outcome::Unavailable) {
        return nullptr;
    }
    // The path is worked out from the bus and the token, not read from the answer, so it is known
    // even when the request was refused.
    const QString session = portalHandlePath(bus, QStringLiteral("session"), sessionToken);
    if (created.outcome != PortalAnswer::Outcome::Granted) {
        return std::unique_ptr<PortalHotkeys>(
            new PortalHotkeys(std::move(portal), session, {}, refusalOf(created)));
    }
    // This step gets the consent timeout because a person may have to answer a dialog.
    const PortalAnswer bound = requestPortal(
        bus, {},
        [&](const QVariantMap& options) {
            return portal->BindShortcuts(QDBusObjectPath(session), wanted(), QString(), options);
        },
        timeouts.consentMs);
    if (bound.outcome == PortalAnswer::Outcome::Unavailable) {
        // No PortalHotkeys owns the session yet, so no destructor would close it.
        closePortalObject(bus, session);
        return nullptr;
    }
    if (bound.outcome != PortalAnswer::Outcome::Granted) {
        return std::unique_ptr<PortalHotkeys>(
            new PortalHotkeys(std::move(portal), session, {}, refusalOf(bound)));
    }
    QList<PortalShortcut> given;
    // The list arrives still marshalled. If it is absent, the set of ids stays empty and every
    // registerKey() fails, although refusal() is empty.
    const QVariant shortcuts = bound.results.value(QStringLiteral("shortcuts"));
    if (shortcuts.canConvert<QDBusArgument>()) {
        shortcuts.value<QDBusArgument>() >> given;
    }
    QSet<QString> ids;
    for (const PortalShortcut& shortcut : given) {
        ids.insert(shortcut.id);
    }
    return std::unique_ptr<PortalHotkeys>(new PortalHotkeys(std::move(portal), session, std::move(ids), {}));
}

PortalHotkeys::PortalHotkeys(std::unique_ptr<PortalGlobalShortcutsProxy> portal, QString session,
                             QSet<QString> bound, std::string refusal)
    : m_portal(std::move(portal))
    , m_session(std::move(session))
    , m_bound(std::move(bound))
    , m_refusal(std::move(refusal)) {
    QObject::connect(m_portal.get(), &PortalGlobalShortcutsProxy::Activated, this,
                     [this](const QDBusObjectPath& session, const QString& shortcut) {
                         activated(session.path(), shortcut);
                     });
}

PortalHotkeys::~PortalHotkeys() {
    closePortalObject(m_portal->connection(), m_session);
}

bool PortalHotkeys::registerKey(int id, Shortcut shortcut) {
    // The old key goes first, so when the new one is refused the id is left with no key at all.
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

void PortalHotkeys::activated(const QString& session, const QString& shortcut) {
    // Signals for another session are dropped, as are presses before a handler is set.
    if (session != m_session || !m_handler) {
        return;
    }
    // With key 6 registered as Ctrl+F10, "start-strokes" calls handler(6). If two ids share a key,
    // the lower one gets the press, as the map is ordered. The loop must end after the call,
    // because the handler may change m_keys.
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
