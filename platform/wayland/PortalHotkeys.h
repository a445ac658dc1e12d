#pragma once

#include "platform/Hotkeys.h"
#include "platform/wayland/PortalPointer.h"

#include <QDBusConnection>
#include <QObject>
#include <QSet>
#include <QString>

#include <map>
#include <memory>

class PortalGlobalShortcutsProxy;

namespace murivo::platform::wayland {

// One system-wide key as the GlobalShortcuts portal knows it: its id and what it does (shown in the
// desktop's shortcut settings). The key Murivo asks for is given in the portal's notation, its name in
// capitals ("F10", "CTRL+F10").
struct PortalShortcutKey {
    Shortcut key;
    const char* id;
    const char* description;
};

// Hotkeys through the GlobalShortcuts portal (KDE): the whole table is bound once, at start-up; a key the
// desktop did not bind fails to register. A press arrives as the portal's Activated signal through the
// event loop, so it is handled when the UI thread next processes events, like an X11 key.
class PortalHotkeys final : public QObject, public Hotkeys {
    Q_OBJECT
public:
    // Binds the table through the portal on the session bus, waiting for the desktop's answer (a person
    // may be asked) while the event loop runs. Nothing when the channel is not there (no GlobalShortcuts
    // portal, a backend that fails, lacks it or dies); when the user cancels or nobody answers in time,
    // no key is bound and refusal() says so.
    static std::unique_ptr<PortalHotkeys> connect(const PortalTimeouts& timeouts = {});
    ~PortalHotkeys() override;

    bool registerKey(int id, Shortcut shortcut) override;
    void unregisterKey(int id) override;
    void setPressedHandler(PressedHandler handler) override;

    // Why no key was bound, for the user; empty when the desktop answered.
    const std::string& refusal() const { return m_refusal; }

private:
    PortalHotkeys(std::unique_ptr<PortalGlobalShortcutsProxy> portal, QString session, QSet<QString> bound,
                  std::string refusal);
    void activated(const QString& session, const QString& shortcut);

    std::unique_ptr<PortalGlobalShortcutsProxy> m_portal;
    QString m_session;
    QSet<QString> m_bound;
    std::string m_refusal;
    std::map<int, Shortcut> m_keys;
    PressedHandler m_handler;
};

} // namespace murivo::platform::wayland
