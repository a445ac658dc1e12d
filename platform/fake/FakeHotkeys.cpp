/*
 * Plays the desktop's hotkey service for tests: a shortcut on the taken list is refused, others
 * are kept by id, and press() searches those to call the handler.
 */
#include "platform/fake/FakeHotkeys.h"

#include "platform/Shortcuts.h"

#include <algorithm>

namespace murivo::platform::fake {

bool FakeHotkeys::registerKey(int id, Shortcut shortcut) {
    const bool ok = std::find(m_taken.begin(), m_taken.end(), shortcut) == m_taken.end();
    m_log.push_back("register " + std::to_string(id) + " " + shortcutName(shortcut) + (ok ? "" : " failed"));
    if (ok) {
        m_registered.insert_or_assign(id, shortcut);
    }
    return ok;
}

void FakeHotkeys::unregisterKey(int id) {
    if (m_registered.erase(id) != 0) {
        m_log.push_back("unregister " + std::to_string(id));
    }
}

void FakeHotkeys::press(Shortcut shortcut) {
    for (const auto& [id, registered] : m_registered) {
        if (registered == shortcut && m_handler) {
            // Calling a copy and returning at once lets the handler replace itself or change
            // m_registered.
            const PressedHandler handler = m_handler;
            handler(id);
            return;
        }
    }
}

} // namespace murivo::platform::fake
