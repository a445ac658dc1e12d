#pragma once

#include <windows.h>

#include <functional>

namespace murivo::platform::windows {

// A hidden message-only window of Murivo's own, on the thread that creates it. Whatever message loop
// dispatches a message to it (Qt's, a native dialog's, the system's while a window is dragged), the
// window procedure hands it to the receiver, so a message posted to this window is never lost.
class MessageWindow {
public:
    // Gets each message dispatched to the window; true when it was handled. It must not throw: no
    // exception may unwind through the system's dispatching.
    using Receiver = std::function<bool(MSG& message)>;

    // Throws std::runtime_error when Windows does not create the window.
    explicit MessageWindow(Receiver receiver);
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    HWND handle() const { return m_window; }

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

    Receiver m_receiver;
    HWND m_window = nullptr;
};

} // namespace murivo::platform::windows
