/*
 * Keeps a map of the ids whose keys Windows has accepted; the map decides which keys are given
 * back and which WM_HOTKEY messages count. A message that passes handleNativeEvent's checks
 * reaches the handler as its id alone.
 */
#include "platform/windows/WinHotkeys.h"

namespace murivo::platform::windows {

WinHotkeys::WinHotkeys(HWND window)
    : m_window(window) {}

WinHotkeys::~WinHotkeys() {
    for (const auto& [id, key] : m_keys) {
        UnregisterHotKey(m_window, id);
    }
}

UINT WinHotkeys::virtualKeyOf(Key key) {
    switch (key) {
    case Key::F4:
        return VK_F4;
    case Key::F6:
        return VK_F6;
    case Key::F7:
        return VK_F7;
    case Key::F9:
        return VK_F9;
    case Key::F10:
        return VK_F10;
    case Key::F11:
        return VK_F11;
    }
    return 0;
}

// Control gives 0x4002 (MOD_CONTROL 0x0002 with 0x4000), any other value 0x4000.
UINT WinHotkeys::modifiersOf(Modifiers modifiers) {
#ifndef MOD_NOREPEAT
    constexpr UINT MOD_NOREPEAT = 0x4000; // Windows 7 and later
#endif
    // A key held down is one press: the keyboard's repeats give no further WM_HOTKEY.
    return (modifiers == Modifiers::Control ? MOD_CONTROL : 0) | MOD_NOREPEAT;
}

bool WinHotkeys::registerKey(int id, Shortcut shortcut) {
    // The id's earlier key goes first, so a refused shortcut leaves the id with no key, not with
    // its old one.
    unregisterKey(id);
    if (!RegisterHotKey(m_window, id, modifiersOf(shortcut.modifiers), virtualKeyOf(shortcut.key))) {
        m_lastError = GetLastError();
        return false;
    }
    m_keys.insert_or_assign(id, shortcut);
    return true;
}

void WinHotkeys::unregisterKey(int id) {
    // An id that holds no key erases nothing and makes no system call.
    if (m_keys.erase(id) != 0) {
        UnregisterHotKey(m_window, id);
    }
}

void WinHotkeys::setPressedHandler(PressedHandler handler) {
    m_handler = std::move(handler);
}

bool WinHotkeys::handleNativeEvent(void* event) {
    const auto* message = static_cast<const MSG*>(event);
    if (message->message != WM_HOTKEY || message->hwnd != m_window) {
        return false;
    }
    const int id = static_cast<int>(message->wParam);
    // A press posted before its key was unregistered can still arrive; its id has left the map by
    // then.
    if (m_keys.count(id) == 0) {
        return false;
    }
    if (m_handler) {
        const PressedHandler handler = m_handler; // the handler may replace itself or the keys
        handler(id);
    }
    return true;
}

} // namespace murivo::platform::windows
