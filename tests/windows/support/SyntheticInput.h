#pragma once

#include <windows.h>

#include <string>

// Keys and clicks sent with SendInput, as the system would get them from a user's keyboard and mouse.
namespace murivo::wintest {

// Presses and releases one key.
void tap(WORD virtualKey);
// Presses and releases a key while a modifier (VK_CONTROL, VK_SHIFT) is held.
void chord(WORD modifier, WORD virtualKey);
// Types the text character by character, whatever the keyboard layout.
void typeText(const std::wstring& text);
// Moves the mouse to the screen position and clicks the left button there.
void clickAt(int x, int y);

} // namespace murivo::wintest
