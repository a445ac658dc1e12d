/*
 * Creates a message-only window and passes the messages its procedure gets to the receiver. The
 * window's user data holds the object's address, written by the constructor and cleared by the
 * destructor, and procedure() reaches the receiver through it. With no address there, or when the
 * receiver returns false, DefWindowProcW answers.
 */
#include "platform/windows/MessageWindow.h"

#include "platform/windows/WindowClass.h"

#include <stdexcept>
#include <string>

namespace murivo::platform::windows {

namespace {

constexpr wchar_t className[] = L"MurivoMessageWindow";

// Reads GetLastError itself, so it must be called right after the call that failed.
std::runtime_error creationFailure() {
    return std::runtime_error("Windows did not let Murivo create its window for system-wide keys (error " +
                              std::to_string(GetLastError()) + ")");
}

} // namespace

MessageWindow::MessageWindow(Receiver receiver)
    : m_receiver(std::move(receiver)) {
    // Every message window shares the one class.
    if (!registerWindowClass(className, &MessageWindow::procedure)) {
        throw creationFailure();
    }
    m_window =
        CreateWindowExW(0, className, L"Murivo", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, thisModule(), nullptr);
    if (m_window == nullptr) {
        throw creationFailure();
    }
    // Messages sent during CreateWindowExW came before this and went to DefWindowProcW.
    SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

MessageWindow::~MessageWindow() {
    // Messages sent while the window is destroyed no longer reach the receiver.
    SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
    DestroyWindow(m_window);
}

LRESULT CALLBACK MessageWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    auto* self = reinterpret_cast<MessageWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr && self->m_receiver) {
        // A window procedure gets no MSG, so one is rebuilt, with the time and position of the
        // message last retrieved.
        MSG msg{};
        msg.hwnd = window;
        msg.message = message;
        msg.wParam = wParam;
        msg.lParam = lParam;
        msg.time = static_cast<DWORD>(GetMessageTime());
        const DWORD position = GetMessagePos();
        // The casts to short keep the sign: on a monitor left of the primary one, 0xFF9C means
        // -100, not 65436.
        msg.pt = {static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
        if (self->m_receiver(msg)) {
            return 0;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace murivo::platform::windows
