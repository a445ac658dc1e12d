#include "platform/windows/MessageWindow.h"

#include <stdexcept>
#include <string>

namespace murivo::platform::windows {

namespace {

constexpr wchar_t className[] = L"MurivoMessageWindow";

// The module that holds this code, also when it is linked into a DLL.
HINSTANCE thisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&thisModule), &module);
    return module;
}

std::runtime_error creationFailure() {
    return std::runtime_error("Windows did not let Murivo create its window for system-wide keys (error " +
                              std::to_string(GetLastError()) + ")");
}

} // namespace

MessageWindow::MessageWindow(Receiver receiver)
    : m_receiver(std::move(receiver)) {
    const HINSTANCE instance = thisModule();
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    // The class stays registered until the process ends; every message window shares it.
    if (!GetClassInfoExW(instance, className, &windowClass)) {
        windowClass = WNDCLASSEXW{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &MessageWindow::procedure;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = className;
        if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
            throw creationFailure();
        }
    }
    m_window =
        CreateWindowExW(0, className, L"Murivo", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (m_window == nullptr) {
        throw creationFailure();
    }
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
        MSG msg{};
        msg.hwnd = window;
        msg.message = message;
        msg.wParam = wParam;
        msg.lParam = lParam;
        msg.time = static_cast<DWORD>(GetMessageTime());
        const DWORD position = GetMessagePos();
        msg.pt = {static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
        if (self->m_receiver(msg)) {
            return 0;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace murivo::platform::windows
