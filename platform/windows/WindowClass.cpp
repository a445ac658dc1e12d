/*
 * Finds the module this code was linked into and registers window classes under it, at most once
 * per name.
 */
#include "platform/windows/WindowClass.h"

namespace murivo::platform::windows {

HINSTANCE thisModule() {
    HMODULE module = nullptr;
    // The address of a function in this module identifies it; the reference count is left alone,
    // so nothing needs freeing.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&thisModule), &module);
    return module;
}

bool registerWindowClass(const wchar_t* name, WNDPROC procedure) {
    const HINSTANCE instance = thisModule();
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    // A class already registered keeps its existing procedure; the one passed in is ignored.
    if (GetClassInfoExW(instance, name, &windowClass)) {
        return true;
    }
    windowClass = WNDCLASSEXW{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = name;
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

} // namespace murivo::platform::windows
