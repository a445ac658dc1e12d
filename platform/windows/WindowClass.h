#pragma once

#include <windows.h>

namespace murivo::platform::windows {

// The module that holds this code, also when it is linked into a DLL.
HINSTANCE thisModule();

// Registers a window class of this module with the window procedure, unless it is registered already; the
// class stays registered until the process ends. False when Windows refuses (GetLastError says why).
bool registerWindowClass(const wchar_t* name, WNDPROC procedure);

} // namespace murivo::platform::windows
