#include "frm_Main/ApplicationHotKey.h"

namespace murivo {

ApplicationHotKey::ApplicationHotKey(platform::Hotkeys& hotkeys, int id, platform::Key key, QObject* parent)
    : QObject(parent)
    , m_hotkeys(hotkeys)
    , m_id(id)
    , m_key(key) {}

ApplicationHotKey::~ApplicationHotKey() {
    if (m_active) {
        m_hotkeys.unregisterKey(m_id);
    }
}

bool ApplicationHotKey::activate() {
    m_active = m_hotkeys.registerKey(m_id, m_key);
    if (!m_active) {
        emit HotKeyRegisterFailed();
    }
    return m_active;
}

} // namespace murivo
