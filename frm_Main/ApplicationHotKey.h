#pragma once

#include "platform/Hotkeys.h"

#include <QObject>

namespace murivo {

// One system-wide function key, alone or with Ctrl, held from activation to destruction.
class ApplicationHotKey : public QObject {
    Q_OBJECT
public:
    ApplicationHotKey(platform::Hotkeys& hotkeys, int id, platform::Shortcut shortcut, QObject* parent);
    ~ApplicationHotKey() override;

    // Takes the key for the whole system; emits HotKeyRegisterFailed when another program holds it.
    bool activate();
    bool isActive() const { return m_active; }
    int id() const { return m_id; }

    // Called by the window's dispatcher when the key is pressed.
    void press() { emit HotKey(); }

signals:
    void HotKey();
    void HotKeyRegisterFailed();

private:
    platform::Hotkeys& m_hotkeys;
    int m_id;
    platform::Shortcut m_shortcut;
    bool m_active = false;
};

} // namespace murivo
