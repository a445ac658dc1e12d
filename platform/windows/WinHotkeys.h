#pragma once

#include "platform/Hotkeys.h"

#include <windows.h>

#include <map>

namespace murivo::platform::windows {

// System-wide keys with RegisterHotKey, alone or with Ctrl (MOD_CONTROL), on one window: Windows then posts
// WM_HOTKEY to that window's thread, and the key is handled when that thread's message loop gets to it.
class WinHotkeys final : public Hotkeys {
public:
    // Registers on the given window (not owned), which must outlive this object.
    explicit WinHotkeys(HWND window);
    // Gives every key still held back to the system.
    ~WinHotkeys() override;
    WinHotkeys(const WinHotkeys&) = delete;
    WinHotkeys& operator=(const WinHotkeys&) = delete;

    // False when Windows refuses the key, ERROR_HOTKEY_ALREADY_REGISTERED when another window holds it.
    bool registerKey(int id, Shortcut shortcut) override;
    void unregisterKey(int id) override;
    void setPressedHandler(PressedHandler handler) override;
    // Takes a MSG*: a WM_HOTKEY to our window with one of our ids calls the pressed handler.
    bool handleNativeEvent(void* event);

    // Why the last registerKey that returned false failed, as GetLastError said.
    DWORD lastError() const { return m_lastError; }

    static UINT virtualKeyOf(Key key);
    // MOD_CONTROL for a shortcut with Ctrl held.
    static UINT modifiersOf(Modifiers modifiers);

private:
    HWND m_window;
    std::map<int, Shortcut> m_keys;
    PressedHandler m_handler;
    DWORD m_lastError = ERROR_SUCCESS;
};

} // namespace murivo::platform::windows
