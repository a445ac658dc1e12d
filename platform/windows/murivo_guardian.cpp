// murivo-guardian.exe: started by Murivo with two inherited handles on its command line, a shared word
// (whether Murivo holds the left button down) and Murivo's own process. Waits for Murivo to end; if it
// ended holding the button and the system still has it down, sends the button up. No window, no console.
#include <windows.h>

#include <cstdint>
#include <cwchar>

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR commandLine, int /*show*/) {
    wchar_t* rest = commandLine;
    const auto mapping = reinterpret_cast<HANDLE>(std::uintptr_t(std::wcstoull(rest, &rest, 10)));
    const auto program = reinterpret_cast<HANDLE>(std::uintptr_t(std::wcstoull(rest, &rest, 10)));
    if (mapping == nullptr || program == nullptr) {
        return 1;
    }
    const auto* held =
        static_cast<const volatile LONG*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(LONG)));
    if (held == nullptr) {
        return 1;
    }
    WaitForSingleObject(program, INFINITE);
    if (*held != 0 && (GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0) {
        INPUT up{};
        up.type = INPUT_MOUSE;
        up.mi.dwFlags = MOUSEEVENTF_LEFTUP;
        SendInput(1, &up, sizeof(INPUT));
    }
    return 0;
}
