#include "tests/windows/support/SyntheticInput.h"

#include <array>
#include <vector>

namespace murivo::wintest {

namespace {

INPUT keyInput(WORD virtualKey, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

void send(std::vector<INPUT> inputs) {
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

} // namespace

void tap(WORD virtualKey) {
    send({keyInput(virtualKey, false), keyInput(virtualKey, true)});
}

void chord(WORD modifier, WORD virtualKey) {
    send({keyInput(modifier, false), keyInput(virtualKey, false), keyInput(virtualKey, true),
          keyInput(modifier, true)});
}

void typeText(const std::wstring& text) {
    for (const wchar_t c : text) {
        std::array<INPUT, 2> inputs{};
        for (INPUT& input : inputs) {
            input.type = INPUT_KEYBOARD;
            input.ki.wScan = c;
            input.ki.dwFlags = KEYEVENTF_UNICODE;
        }
        inputs[1].ki.dwFlags |= KEYEVENTF_KEYUP;
        SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
        Sleep(2);
    }
}

void clickAt(int x, int y) {
    // Absolute positions are given on a 0..65535 scale of the primary screen, rounded up so that the
    // system's scaling back gives the pixel; should it not, the cursor is put there.
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    INPUT move{};
    move.type = INPUT_MOUSE;
    move.mi.dx = static_cast<LONG>((x * 65536LL + width - 1) / width);
    move.mi.dy = static_cast<LONG>((y * 65536LL + height - 1) / height);
    move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    send({move});
    POINT at{};
    GetCursorPos(&at);
    if (at.x != x || at.y != y) {
        SetCursorPos(x, y);
    }
    INPUT down{};
    down.type = INPUT_MOUSE;
    down.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    INPUT up = down;
    up.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    Sleep(30); // the window under the pointer sees it arrive before the press
    send({down, up});
}

} // namespace murivo::wintest
