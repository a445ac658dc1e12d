/*
 * Registers one system-wide key through the shared Hotkeys object and gives it back on
 * destruction.
 */
#include "frm_Main/ApplicationHotKey.h"

namespace murivo {

ApplicationHotKey::ApplicationHotKey(platform::Hotkeys& hotkeys, int id, platform::Shortcut shortcut,
                                     QObject* parent)
    : QObject(parent)
    , m_hotkeys(hotkeys)
    , m_id(id)
    , m_shortcut(shortcut) {}

ApplicationHotKey::~ApplicationHotKey() {
    // After a refused registration this object holds nothing under m_id, so there is nothing to
    // give back.
    if (m_active) {
        m_hotkeys.unregisterKey(m_id);
    }
}

bool ApplicationHotKey::activate() {
    m_active = m_hotkeys.registerKey(m_id, m_shortcut);
    if (!m_active) {
        emit HotKeyRegisterFailed();
    }
    return m_active;
}

} // namespace murivo
