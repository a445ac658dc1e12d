// Checks of the Win32 backend on a real (or Wine's) desktop, without Qt. Injected input reaches the
// windows of this desktop only, so the witness for clicks is a window of this program. Prints one line
// per check and exits with 1 when any fails.
#include "platform/Files.h"
#include "platform/SettingsStore.h"
#include "platform/VersionInfo.h"
#include "platform/windows/MessageWindow.h"
#include "platform/windows/WinHotkeys.h"
#include "platform/windows/WinMouseBrake.h"
#include "platform/windows/WinPointer.h"
#include "platform/windows/WinScreen.h"
#include "platform/windows/WinTargetWatch.h"
#include "platform/windows/WinVersionInfo.h"
#include "tests/windows/support/Checks.h"
#include "tests/windows/support/Pump.h"
#include "tests/windows/support/RecorderWindow.h"
#include "tests/windows/support/SlowWitness.h"
#include "tests/windows/support/SyntheticInput.h"
#include "tests/windows/support/VersionText.h"

#include <windows.h>

#include <commctrl.h>
#include <shlwapi.h>
#include <windowsx.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using murivo::platform::Key;
using murivo::platform::Modifiers;
using murivo::platform::Point;
using murivo::platform::Rect;
using murivo::platform::Rgb;
using murivo::platform::RgbImageView;
using murivo::platform::ScreenPixels;
using murivo::platform::Span;
using namespace murivo::platform::windows;
using namespace murivo::wintest;

namespace murivo::platform {
// Lives in Point's own namespace, so argument-dependent lookup finds it wherever a Point is
// streamed, also from a template in another namespace. In the anonymous namespace below, such a
// template could miss it.
std::ostream& operator<<(std::ostream& out, const Point& point) {
    return out << "(" << point.x << ", " << point.y << ")";
}
} // namespace murivo::platform

namespace {

// The same as tap() with Ctrl held around it.
void tapWithControl(WORD virtualKey) {
    chord(VK_CONTROL, virtualKey);
}

// An absent entry becomes the text "<missing>" rather than an empty string. The loop over the
// empty text entries in versionResource() relies on this: an entry that is not in the resource
// fails there, one that is present and empty passes.
std::string ascii(const std::optional<std::wstring>& text) {
    return text ? murivo::wintest::ascii(*text) : "<missing>";
}

// The file version of a file as readFileVersion() reads it, dotted ("1.0.1.60"), or nothing.
std::optional<std::string> dottedFileVersion(const std::filesystem::path& file) {
    // u8string() gives the path as UTF-8 whatever the system's code page is. Its characters are
    // char8_t in C++20, which a std::string does not take directly, so they are copied over one by
    // one.
    const std::u8string utf8 = file.u8string();
    const std::optional<murivo::platform::FileVersion> version =
        murivo::platform::readFileVersion(std::string(utf8.begin(), utf8.end()));
    if (!version) {
        return std::nullopt;
    }
    const auto& n = version->fileVersion;
    return std::to_string(n[0]) + "." + std::to_string(n[1]) + "." + std::to_string(n[2]) + "." +
           std::to_string(n[3]);
}

// ---- the checks ----

void versionResource() {
    section("version resource");
    // The other test executables are looked up beside this one, so all of them must be built into
    // the same folder.
    const std::filesystem::path self = runningExecutable();
    checkEqual(self.filename().string(), std::string("test_windows_backend.exe"),
               "the running executable's path ends in its own name");
    checkEqual(dottedFileVersion(self), std::optional<std::string>(MURIVO_FILE_VERSION),
               std::string("the file version in this executable's own resource is the one CMake set, ") +
                   MURIVO_FILE_VERSION);
    checkEqual(dottedFileVersion(self.parent_path() / "versioned_2_10_0_7.exe"),
               std::optional<std::string>("2.10.0.7"), "a file built with version 2.10.0.7 reads 2.10.0.7");
    checkEqual(dottedFileVersion(self.parent_path() / "unversioned.exe"), std::optional<std::string>(),
               "a file without version information reads as none");
    checkEqual(dottedFileVersion(self.parent_path() / "no such file.exe"), std::optional<std::string>(),
               "a file that does not exist reads as none");
    // The system-neutral reader the About box uses: four numbers and the product version text.
    const std::optional<murivo::platform::FileVersion> own = murivo::platform::readFileVersion(self.string());
    check(own.has_value(), "the About box's version reader finds this executable's version");
    // The numbers are compared only when there are some. The check above has already recorded a
    // missing version, so skipping the block hides nothing and avoids reading an empty optional.
    if (own) {
        const auto& n = own->fileVersion;
        checkEqual(std::to_string(n[0]) + "." + std::to_string(n[1]) + "." + std::to_string(n[2]) + "." +
                       std::to_string(n[3]),
                   std::string(MURIVO_FILE_VERSION), "its four numbers are the file version");
        checkEqual(own->productVersion, std::string("1.0.0.0"), "its product version text is 1.0.0.0");
    }
    check(!murivo::platform::readFileVersion((self.parent_path() / "unversioned.exe").string()).has_value(),
          "the About box's reader gives nothing for a file without version information");

    checkEqual(ascii(versionString(self.wstring(), L"ProductVersion")), std::string(MURIVO_PRODUCT_VERSION),
               std::string("the product version text is ") + MURIVO_PRODUCT_VERSION);
    checkEqual(ascii(versionString(self.wstring(), L"FileVersion")), std::string(MURIVO_FILE_VERSION),
               "the file version text matches the fixed file version");
    for (const wchar_t* name : {L"CompanyName", L"FileDescription", L"InternalName", L"LegalCopyright",
                                L"OriginalFilename", L"ProductName", L"Comments"}) {
        checkEqual(ascii(versionString(self.wstring(), name)), std::string(),
                   "the text entry " + ascii(std::wstring(name)) + " is present and empty");
    }
}

void manifestAndIcon() {
    section("manifest and icon");
    // The manifest asks for common controls 6: the loader then takes comctl32 from the side-by-side store.
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES};
    // The call ties this program to comctl32, so that the library is loaded when its path is asked
    // for. Were it not loaded, GetModuleHandleW would give null, GetModuleFileNameW would then
    // give this executable's own path, and the check would fail with that path in its text.
    InitCommonControlsEx(&controls);
    wchar_t path[MAX_PATH] = L"";
    GetModuleFileNameW(GetModuleHandleW(L"comctl32.dll"), path, MAX_PATH);
    // Windows paths keep whatever case they were written in, so the path is lowered before the
    // search. The two search texts below must therefore stay in lower case.
    const std::string loaded = lowerAscii(path);
    check(loaded.find("winsxs") != std::string::npos &&
              loaded.find("microsoft.windows.common-controls_6595b64144ccf1df_6.") != std::string::npos,
          "the manifest brings in Microsoft.Windows.Common-Controls 6 (loaded " + loaded + ")");

    // Resource id 1 is the one Windows takes as the manifest of the process when it starts an
    // executable; a manifest under another id would not have that effect.
    const HRSRC manifest = FindResourceW(nullptr, MAKEINTRESOURCEW(1), RT_MANIFEST);
    std::string manifestText;
    if (manifest != nullptr) {
        const auto* bytes = static_cast<const char*>(LockResource(LoadResource(nullptr, manifest)));
        // A resource is a block of bytes with no terminating zero, so the length comes from
        // SizeofResource. If no manifest was found the text stays empty and the search below
        // fails.
        manifestText.assign(bytes, SizeofResource(nullptr, manifest));
    }
    check(manifestText.find("level=\"asInvoker\" uiAccess=\"false\"") != std::string::npos,
          "the process manifest asks for asInvoker without uiAccess");

    // The group icon lists its images: 128, 48, 32 and 16 pixels, 32 bits per pixel.
    std::vector<int> sides;
    std::vector<int> depths;
    if (const HRSRC group = FindResourceW(nullptr, L"IDI_ICON1", RT_GROUP_ICON)) {
        const auto* bytes = static_cast<const std::uint8_t*>(LockResource(LoadResource(nullptr, group)));
        // The group starts with a header of 6 bytes whose last two, low byte first, hold the
        // number of images. The entries follow, 14 bytes each, so the third one (i = 2) begins at
        // byte 6 + 28 = 34.
        const int count = bytes[4] | bytes[5] << 8;
        for (int i = 0; i < count; ++i) {
            const std::uint8_t* entry = bytes + 6 + 14 * i; // GRPICONDIRENTRY
            // The width is stored in one byte, which cannot hold 256, so the format writes that
            // size as 0.
            sides.push_back(entry[0] == 0 ? 256 : entry[0]);
            depths.push_back(entry[6] | entry[7] << 8);
        }
    }
    // The vectors are compared in order, so a changed order of images in the icon file fails as
    // well as a missing one. When the group is not found both vectors are empty and both checks
    // fail.
    checkEqual(sides, std::vector<int>{128, 48, 32, 16},
               "the icon IDI_ICON1 has images of 128, 48, 32, 16 pixels");
    checkEqual(depths, std::vector<int>{32, 32, 32, 32}, "each icon image has 32 bits per pixel");
    const HICON small =
        static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), L"IDI_ICON1", IMAGE_ICON, 16, 16, 0));
    check(small != nullptr, "the system loads the 16-pixel icon");
    if (small != nullptr) {
        DestroyIcon(small);
    }
}

void cursorPosition(WinPointer& pointer) {
    section("cursor position");
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    // Takes in the first and the last pixel of the primary screen, where an error of one in
    // scaling or clamping shows up. The others are points inside, with the odd offset keeping one
    // of them off the exact middle.
    for (const Point target : {Point{10, 20}, Point{0, 0}, Point{width / 2 + 1, height / 3},
                               Point{width - 1, height - 1}, Point{333, 222}}) {
        pointer.moveTo(target.x, target.y);
        std::ostringstream what;
        what << "after a move to " << target << " the cursor reads back there";
        checkEqual(pointer.position(), target, what.str());
    }
    // Positions off the screen are passed on; Windows keeps the cursor on the desktop.
    const Point virtualTopLeft{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN)};
    // The exception is caught here and not left to main(), where it would end the whole run: this
    // way it becomes one failed check and the later ones still take place.
    bool threw = false;
    try {
        pointer.moveTo(virtualTopLeft.x - 40, virtualTopLeft.y - 30);
    } catch (const std::exception&) {
        threw = true;
    }
    check(!threw, "a move left of and above the desktop is passed on without an error");
    checkEqual(pointer.position(), virtualTopLeft,
               "the system keeps the cursor at the desktop's top-left corner");
}

void clicks(WinPointer& pointer) {
    section("clicks");
    RecorderWindow recorder(60, 40, 480, 360);
    settle(200);
    const Point origin{int(recorder.clientOrigin().x), int(recorder.clientOrigin().y)};
    checkEqual(origin, Point{60, 40}, "the recorder's client area starts where it was placed");

    // As a run does it: a burst of move, press, release, and the messages handled afterwards.
    const std::vector<Point> points{{0, 0},     {5, 7},     {479, 359}, {240, 180},
                                    {241, 180}, {100, 300}, {240, 180}};
    std::vector<ButtonEvent> expected;
    for (const Point& point : points) {
        pointer.moveTo(origin.x + point.x, origin.y + point.y);
        pointer.leftDown();
        pointer.leftUp();
        expected.push_back({true, point.x, point.y});
        expected.push_back({false, point.x, point.y});
    }
    // The wait ends as soon as enough events are there. The pause after it leaves time for surplus
    // ones to come in, so a click delivered twice makes the lists differ instead of going unseen.
    pumpUntil([&] { return recorder.events.size() >= expected.size(); }, 5000);
    settle(150);
    checkEqual(recorder.events, expected,
               "every click arrives at its client position, in order, each press followed by its release");

    // One more, handled click by click.
    recorder.events.clear();
    pointer.moveTo(origin.x + 321, origin.y + 123);
    pointer.leftDown();
    pointer.leftUp();
    pumpUntil([&] { return recorder.events.size() >= 2; }, 3000);
    settle(100);
    checkEqual(recorder.events, std::vector<ButtonEvent>{{true, 321, 123}, {false, 321, 123}},
               "a single click arrives as one press and one release");

    // Something else moves the cursor between the move and the click (the user's hand; under Wine, the
    // X server's echo of an earlier move reaching another program's window): the click stays put.
    recorder.events.clear();
    pointer.moveTo(origin.x + 200, origin.y + 100);
    // Moves the cursor without telling the WinPointer. The check passes only if press and release
    // carry the position last given to moveTo(), here client (200, 100), and not the one the
    // cursor has at that moment, (10, 300).
    SetCursorPos(origin.x + 10, origin.y + 300);
    pointer.leftDown();
    pointer.leftUp();
    pumpUntil([&] { return recorder.events.size() >= 2; }, 3000);
    settle(100);
    checkEqual(recorder.events, std::vector<ButtonEvent>{{true, 200, 100}, {false, 200, 100}},
               "a press and release land where the pointer was moved, though the cursor moved on since");
}

// A program that takes a press late, where the cursor is then: clicks sent one after the other land
// where later clicks moved the cursor to; waited for between them (the target watch), each lands where it
// was sent.
void slowProgram(WinPointer& pointer) {
    section("a slow program");
    SlowWitness program(60, 40, 480, 360, 3);
    const POINT origin = program.clientOrigin();
    std::vector<POINT> sent;
    // Two rows of 12 points, 15 pixels apart and the rows 30 apart: i = 13 gives x + 10 + 15 = 25
    // and y + 20 + 30 = 50 from the origin. No two points are the same, so a press taken where a
    // later click moved the cursor cannot pass for the right one.
    for (int i = 0; i < 24; ++i) {
        sent.push_back({origin.x + 10 + 15 * (i % 12), origin.y + 20 + 30 * (i / 12)});
    }
    // POINT is a plain Win32 struct without an equality operator. The sizes are compared first
    // because std::equal with one end only would read past a shorter second list.
    const auto same = [](const std::vector<POINT>& a, const std::vector<POINT>& b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(),
                          [](const POINT& p, const POINT& q) { return p.x == q.x && p.y == q.y; });
    };
    for (const POINT& at : sent) {
        pointer.moveTo(at.x, at.y);
        pointer.leftDown();
        pointer.leftUp();
    }
    // Here a mismatch is the wanted result. It proves that the witness is slow enough to misplace
    // clicks; if it were not, the part below would pass even with a watch that does not wait at
    // all.
    check(!same(program.presses(sent.size(), 5000), sent),
          "clicks sent as fast as they go: the program takes some where the cursor has gone on to");

    // Drops the presses of the first pass, since the second pass compares the full list with the
    // same 24 points.
    program.clear();
    murivo::platform::windows::WinTargetWatch watch;
    watch.begin();
    int handled = 0;
    for (const POINT& at : sent) {
        // The wait stands before moveTo() and not only before the press: the program takes a press
        // where the cursor is by then, so moving on too early would already misplace the click
        // before.
        handled += watch.waitHandled() == murivo::platform::Answer::Handled ? 1 : 0;
        pointer.moveTo(at.x, at.y);
        pointer.leftDown();
        pointer.leftUp();
        // Called after the release, once the whole click is out, so that the next waitHandled()
        // has something to wait for. The position is in screen coordinates, as for moveTo().
        watch.sent(murivo::platform::Input::Click, {int(at.x), int(at.y)});
    }
    // The last click has no following turn of the loop to wait for it. That makes 25 waits for 24
    // clicks, and the count must still be 24: the very first wait, with nothing sent yet, must not
    // answer Handled.
    handled += watch.waitHandled() == murivo::platform::Answer::Handled ? 1 : 0;
    watch.end();
    check(same(program.presses(sent.size(), 5000), sent),
          "each waited for until the program handled the one before: every click taken where it was sent");
    checkEqual(handled, int(sent.size()), "and the program was seen handling each");

    // Murivo's own windows are not waited for: its thread is the run's.
    RecorderWindow own(600, 40, 100, 100);
    settle(100);
    watch.begin();
    pointer.moveTo(650, 90);
    pointer.leftDown();
    pointer.leftUp();
    watch.sent(murivo::platform::Input::Click, {650, 90});
    check(watch.waitHandled() == murivo::platform::Answer::Nothing,
          "a window of Murivo's own is not waited for");
    watch.end();
}

void absolutePositions() {
    section("absolute positions for SendInput");
    // The system scales 0..65535 back to a pixel, truncating (x * size / 65536) or rounding
    // (x * size / 65535); the value given must come back as the pixel either way, on every pixel.
    struct Screen {
        int start;
        int size;
    };
    int wrong = 0;
    std::ostringstream first;
    for (const Screen screen : {Screen{0, 1280}, Screen{0, 1024}, Screen{-1920, 3200}, Screen{0, 7680}}) {
        for (int pixel = screen.start; pixel < screen.start + screen.size; ++pixel) {
            // Each pixel has a range of values that survive both ways of scaling back. For pixel 1
            // of 1280, truncating needs 52 to 102 and rounding needs 26 to 76, so only 52 to 76
            // will do; a value at the pixel's very start, 51, would come back as 0 when truncated.
            const long long n = WinPointer::normalized(pixel, screen.start, screen.size);
            // The division works on the distance from the start, and the start is added
            // afterwards. With a negative start, dividing the sum instead would truncate towards
            // zero and shift the pixels left of the primary screen.
            const long long truncated = screen.start + n * screen.size / 65536;
            const long long rounded = screen.start + (n * screen.size + 65535 / 2) / 65535;
            if (n < 0 || n > 65535 || truncated != pixel || rounded != pixel) {
                // Every wrong pixel is counted but only the first is described, so that an error
                // in the formula gives one readable line and not thousands of them.
                if (wrong++ == 0) {
                    first << " (first: pixel " << pixel << " of " << screen.size << " gives " << n << ")";
                }
            }
        }
    }
    check(wrong == 0, "every pixel of screens 1024 to 7680 wide, also left of the primary one, comes back "
                      "as itself" +
                          first.str());
    checkEqual(WinPointer::normalized(-50, 0, 1280), LONG(0), "a point left of the desktop goes to its edge");
    checkEqual(WinPointer::normalized(5000, 0, 1280), LONG(65535), "a point right of it to the other edge");
}

// One hotkey as both sides see it: the Key that WinHotkeys is given and the code that is injected
// to press it. The code is written out and not derived from the Key, so a wrong translation inside
// WinHotkeys is not repeated by the test.
struct HotkeyCase {
    Key key;
    WORD virtualKey; // the key code as Windows numbers it
    int id;
    const char* name;
};

// Windows numbers the function keys from F1 = 112, so F10 is 112 + 9 = 121. The ids differ from
// each other, which lets the id that arrives tell which key was recognised. Later checks name id 1
// with 121 and id 2 with 120 directly, so these pairs must stay as they are.
constexpr std::array<HotkeyCase, 5> hotkeyCases{{
    {Key::F10, 121, 1, "F10"},
    {Key::F9, 120, 2, "F9"},
    {Key::F7, 118, 3, "F7"},
    {Key::F6, 117, 4, "F6"},
    {Key::F4, 115, 5, "F4"},
}};

void hotkeys() {
    section("hotkeys");
    std::vector<int> pressed;
    std::vector<int> byWindowProcedure;
    // Breaks a circle: WinHotkeys needs the window's handle, while the window's handler needs the
    // WinHotkeys. The window is made first with a handler that looks at route at each message;
    // until route is set below, it answers false.
    std::function<bool(MSG&)> route;
    MessageWindow window([&](MSG& message) { return route && route(message); });
    WinHotkeys keys(window.handle());
    keys.setPressedHandler([&](int id) { pressed.push_back(id); });
    route = [&](MSG& message) {
        // A hotkey taken by this call shows as a longer list. It is then noted a second time in
        // byWindowProcedure, which tells hotkeys that came through dispatching from those taken by
        // the filter.
        const std::size_t before = pressed.size();
        const bool handled = keys.handleNativeEvent(&message);
        if (pressed.size() != before) {
            byWindowProcedure.push_back(pressed.back());
        }
        return handled;
    };

    for (const HotkeyCase& c : hotkeyCases) {
        check(keys.registerKey(c.id, c.key), std::string("RegisterHotKey takes ") + c.name);
    }
    // As Qt's event dispatcher: every message goes through the native event filter before dispatching.
    const auto nativeFilter = [&](MSG& message) { return keys.handleNativeEvent(&message); };
    for (const HotkeyCase& c : hotkeyCases) {
        pressed.clear();
        tap(c.virtualKey);
        pumpUntil([&] { return !pressed.empty(); }, 3000, nativeFilter);
        settle(50, nativeFilter);
        checkEqual(pressed, std::vector<int>{c.id},
                   std::string(c.name) + " sent through SendInput gives WM_HOTKEY with its id, handled once");
    }
    check(byWindowProcedure.empty(), "a hotkey taken by the native event filter is not dispatched again");

    // A message loop that knows nothing of the filter (a native dialog's) dispatches it to the window.
    pressed.clear();
    tap(121);
    // No filter is passed this time, so the message is dispatched to the window and reaches the
    // hotkeys through route.
    pumpUntil([&] { return !pressed.empty(); }, 3000);
    settle(50);
    checkEqual(byWindowProcedure, std::vector<int>{1},
               "a dispatched WM_HOTKEY reaches the handler through the "
               "window procedure");
    checkEqual(pressed, std::vector<int>{1}, "and is handled once");

    // Hotkey messages that are not ours are left to others.
    pressed.clear();
    // The message is altered one part at a time: first only the window is wrong, then only the id,
    // then only the message number. Each refusal therefore has a single cause. Both the answer and
    // the untouched list are checked, as a handler could run and still answer false.
    MSG foreign{};
    foreign.hwnd = GetDesktopWindow();
    foreign.message = WM_HOTKEY;
    foreign.wParam = 1;
    const bool otherWindowTaken = keys.handleNativeEvent(&foreign);
    foreign.hwnd = window.handle();
    foreign.wParam = 99;
    const bool otherIdTaken = keys.handleNativeEvent(&foreign);
    foreign.wParam = 1;
    foreign.message = WM_KEYDOWN;
    const bool otherMessageTaken = keys.handleNativeEvent(&foreign);
    check(!otherWindowTaken && !otherIdTaken && !otherMessageTaken && pressed.empty(),
          "a WM_HOTKEY for another window or id, or another message, is not handled");

    keys.unregisterKey(1);
    pressed.clear();
    // F10 is tapped first, so the wait for any hotkey would end on id 1 if it were still
    // registered. The longer pause then lets a second one arrive before the list must be exactly
    // {2}.
    tap(121);
    tap(120);
    pumpUntil([&] { return !pressed.empty(); }, 3000, nativeFilter);
    settle(200, nativeFilter);
    checkEqual(pressed, std::vector<int>{2}, "after F10 is given back only F9 is still a hotkey");
}

void hotkeysWithControl() {
    section("hotkeys with Ctrl");
    MessageWindow window([](MSG&) { return false; });
    WinHotkeys keys(window.handle());
    std::vector<int> pressed;
    keys.setPressedHandler([&](int id) { pressed.push_back(id); });
    const auto filter = [&](MSG& message) { return keys.handleNativeEvent(&message); };
    // MOD_NOREPEAT: Windows sends no WM_HOTKEY for the repeats of a key held down. Wine sends one for
    // every repeat whatever the flag says, so only the flag itself can be checked here.
    checkEqual(WinHotkeys::modifiersOf(Modifiers::Control), UINT(MOD_CONTROL | MOD_NOREPEAT),
               "Ctrl is MOD_CONTROL, and a held key does not repeat (MOD_NOREPEAT)");
    checkEqual(WinHotkeys::modifiersOf(Modifiers::None), UINT(MOD_NOREPEAT),
               "a bare key has no modifier, and does not repeat (MOD_NOREPEAT)");
    // Windows treats a key with and without Ctrl as two separate hotkeys, so the same key may be
    // registered twice under different ids by one window.
    check(keys.registerKey(1, Key::F10) && keys.registerKey(4, Key::F6) && keys.registerKey(3, Key::F7),
          "F10, F6 and F7 are taken bare");
    check(keys.registerKey(6, {Key::F10, Modifiers::Control}) &&
              keys.registerKey(7, {Key::F6, Modifiers::Control}) &&
              keys.registerKey(8, {Key::F7, Modifiers::Control}),
          "and with Ctrl beside them");
    // Both directions are tried for each key, because either could go wrong: Ctrl with the key
    // must not also give the bare id, and the bare key must not give the one for Ctrl. The pause
    // after each wait lets such an extra id show up.
    for (const auto& [virtualKey, bare, withControl] :
         std::vector<std::tuple<WORD, int, int>>{{VK_F10, 1, 6}, {VK_F6, 4, 7}, {VK_F7, 3, 8}}) {
        pressed.clear();
        tapWithControl(virtualKey);
        pumpUntil([&] { return !pressed.empty(); }, 3000, filter);
        settle(50, filter);
        checkEqual(pressed, std::vector<int>{withControl}, "Ctrl and the key give the Ctrl key's id only");
        pressed.clear();
        tap(virtualKey);
        pumpUntil([&] { return !pressed.empty(); }, 3000, filter);
        settle(50, filter);
        checkEqual(pressed, std::vector<int>{bare}, "the key alone gives the bare key's id only");
    }

    MessageWindow otherWindow([](MSG&) { return false; });
    WinHotkeys other(otherWindow.handle());
    // The first registrar must let go of Ctrl+F7 before the other can take it. Its bare F7, id 3,
    // is left registered, and the end of this function checks that it is not disturbed by the
    // other's hold on the combination.
    keys.unregisterKey(8);
    check(other.registerKey(9, {Key::F7, Modifiers::Control}), "another registrar takes Ctrl+F7");
    check(!keys.registerKey(8, {Key::F7, Modifiers::Control}), "then Ctrl+F7 cannot be taken");
    checkEqual(keys.lastError(), DWORD(ERROR_HOTKEY_ALREADY_REGISTERED), "because it is held");
    pressed.clear();
    tap(VK_F7);
    pumpUntil([&] { return !pressed.empty(); }, 3000, filter);
    settle(50, filter);
    checkEqual(pressed, std::vector<int>{3}, "bare F7 still arrives");
}

void conflictingRegistration() {
    section("a key another window holds");
    MessageWindow otherWindow([](MSG&) { return false; });
    // Optional so that the registrar can be destroyed in the middle of the function while its
    // window lives on. F6 becoming free then is due to the registrar's destructor and not to the
    // window going away.
    std::optional<WinHotkeys> other;
    other.emplace(otherWindow.handle());
    check(other->registerKey(7, Key::F6), "another registrar takes F6");

    std::vector<int> pressed;
    MessageWindow window([](MSG&) { return false; });
    WinHotkeys keys(window.handle());
    keys.setPressedHandler([&](int id) { pressed.push_back(id); });
    // Both windows belong to the same thread and still collide: Windows allows a key combination
    // to one holder on the whole desktop, whatever window or id asks for it.
    check(!keys.registerKey(4, Key::F6), "a second registration of F6 fails and says so");
    checkEqual(keys.lastError(), DWORD(ERROR_HOTKEY_ALREADY_REGISTERED),
               "Windows gives ERROR_HOTKEY_ALREADY_REGISTERED as the reason");
    check(keys.registerKey(3, Key::F7), "the other keys are still free to take");

    other.reset(); // its destructor gives F6 back
    check(keys.registerKey(4, Key::F6), "F6 can be taken once the other registrar is destroyed");
    const auto filter = [&](MSG& message) { return keys.handleNativeEvent(&message); };
    tap(117);
    pumpUntil([&] { return !pressed.empty(); }, 3000, filter);
    settle(50, filter);
    checkEqual(pressed, std::vector<int>{4}, "and F6 then arrives at the new holder");
}

void dibLayout() {
    section("picture layout for the screen");
    // 3 pixels wide: 9 colour bytes and 3 bytes of padding in each row.
    const std::vector<std::uint8_t> rgb{1,  2,  3,  4,  5,  6,  7,  8,  9,  0xEE, 0xEE, 0xEE,
                                        10, 11, 12, 13, 14, 15, 16, 17, 18, 0xEE, 0xEE, 0xEE};
    const RgbImageView picture{3, 2, 12, rgb.data()};
    // Rows of a DIB are filled up to a multiple of four bytes: 3 pixels take 9 bytes and round up
    // to 12.
    checkEqual(WinScreen::dibBytesPerLine(3), 12, "a 3-pixel row of the DIB takes 12 bytes");
    checkEqual(WinScreen::dibRows(picture),
               std::vector<std::uint8_t>{3,  2,  1,  6,  5,  4,  9,  8,  7,  0, 0, 0,
                                         12, 11, 10, 15, 14, 13, 18, 17, 16, 0, 0, 0},
               "rows keep their order, each pixel turns to blue, green, red");
}

void screenPainting() {
    section("screen painting");
    // A frame of one colour, then a 5 x 3 picture of distinct colours inside it, rows padded as in memory.
    const int frameStride = 9 * 3 + 1;
    std::vector<std::uint8_t> frame(std::size_t(frameStride) * 7, 0);
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 9; ++x) {
            std::copy_n(std::array<std::uint8_t, 3>{0x33, 0x66, 0x99}.begin(), 3,
                        frame.begin() + y * frameStride + 3 * x);
        }
    }
    WinScreen screen;
    screen.paint(RgbImageView{9, 7, frameStride, frame.data()}, Point{98, 98});

    const int width = 5;
    const int height = 3;
    const int stride = 16;
    // The filler 0x77 remains only in the one padding byte of each row, as 5 pixels use 15 of the
    // 16 bytes. If the padding were drawn, the colours after it would be off.
    std::vector<std::uint8_t> rgb(std::size_t(stride) * height, 0x77);
    const auto colourAt = [](int x, int y) {
        // Red depends on the column alone and green on the row alone, so a swapped or mirrored
        // axis changes the colour. Blue goes below zero at one pixel: x = 4, y = 2 gives 200 - 120
        // - 100 = -20, which the cast turns into 236. The expected value uses this same function,
        // so both sides agree.
        return std::array<std::uint8_t, 3>{std::uint8_t(40 * x + 10), std::uint8_t(90 * y + 20),
                                           std::uint8_t(200 - 30 * x - 50 * y)};
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto c = colourAt(x, y);
            std::copy(c.begin(), c.end(), rgb.begin() + y * stride + 3 * x);
        }
    }
    screen.paint(RgbImageView{width, height, stride, rgb.data()}, Point{100, 100});

    const HDC dc = GetDC(nullptr);
    int wrong = 0;
    std::ostringstream firstWrong;
    for (int y = -2; y < height + 2; ++y) {
        for (int x = -2; x < width + 2; ++x) {
            const bool inside = x >= 0 && x < width && y >= 0 && y < height;
            // A COLORREF keeps red in its lowest byte, so in the failure text the colours read as
            // blue, green, red: the frame appears as 0x996633.
            COLORREF expected = RGB(0x33, 0x66, 0x99);
            if (inside) {
                const auto c = colourAt(x, y);
                expected = RGB(c[0], c[1], c[2]);
            }
            const COLORREF actual = GetPixel(dc, 100 + x, 100 + y);
            if (actual != expected) {
                if (wrong++ == 0) {
                    firstWrong << " (first at screen (" << 100 + x << ", " << 100 + y << "): 0x" << std::hex
                               << actual << " instead of 0x" << expected << ")";
                }
            }
        }
    }
    ReleaseDC(nullptr, dc);
    check(wrong == 0,
          "the picture reads back from the screen at (100, 100), colour for colour, at its own size" +
              firstWrong.str());

    // Read back through the screen's own reading, as a check of a drawing does, also where it goes past
    // the desktop's edge.
    const std::optional<ScreenPixels> read = screen.read({98, 98, 9, 7});
    // The loops below test this flag before they go on, which stops them at the first difference
    // and also keeps them from reading pixels when nothing was read at all.
    bool same = read.has_value() && read->area == Rect{98, 98, 9, 7};
    for (int y = 0; same && y < 7; ++y) {
        for (int x = 0; same && x < 9; ++x) {
            // Coordinates here count from the frame's corner, 2 pixels left of and above the
            // picture, hence the shift by 2: x = 2 is the picture's column 0 and x = 6 its last.
            const bool inside = x >= 2 && x < 2 + width && y >= 2 && y < 2 + height;
            const auto c = inside ? colourAt(x - 2, y - 2) : std::array<std::uint8_t, 3>{0x33, 0x66, 0x99};
            same = read->at({98 + x, 98 + y}) == Rgb{c[0], c[1], c[2]};
        }
    }
    check(same, "the screen reads back through WinScreen::read, pixel for pixel");
    // The first column past the whole desktop, not just past the primary screen. On a desktop from
    // 0 to 1279, right is 1280 and the area asked for covers 1276 to 1285, of which the four
    // columns up to 1279 are left.
    const int right = GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const std::optional<ScreenPixels> edge = screen.read({right - 4, 10, 10, 3});
    check(edge.has_value() && edge->area == Rect{right - 4, 10, 4, 3},
          "only the part on the desktop is read");
    check(!screen.read({right + 10, 10, 10, 3}).has_value(), "an area off the desktop reads nothing");
}

void marks(WinPointer& pointer) {
    section("marks of where a run lands");
    RecorderWindow recorder(200, 200, 400, 300);
    settle(200);
    WinScreen screen;
    const HWND marks = screen.marks().handle();
    const LONG_PTR style = GetWindowLongPtrW(marks, GWL_EXSTYLE);
    // Only these bits are required; the comparison with the mask lets the window have further
    // styles. Without WS_EX_TRANSPARENT the click further down would stop at the marks instead of
    // reaching the recorder.
    const LONG_PTR wanted =
        WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW;
    check((style & wanted) == wanted,
          "the marks window is layered, transparent to the mouse, top-most, never "
          "activated, not on the taskbar");
    // Each span is a start x, a row y and a length, in screen coordinates. All three lie within
    // the recorder at (200, 200), whose white area is what the checks expect to see around them.
    const std::vector<Span> spans{{250, 260, 5}, {252, 261, 1}, {300, 300, 40}};
    const Rgb colour{200, 30, 60};
    // The time given here is longer than the waits that follow, so when the marks vanish after the
    // click, the click is the cause and not the time running out.
    screen.showMarks(spans, colour, 10000);
    settle(300);
    check(IsWindowVisible(marks) != FALSE, "marks show");
    checkEqual(GetForegroundWindow(), recorder.handle(), "the window in front stays in front");
    const HDC dc = GetDC(nullptr);
    std::vector<std::string> wrong;
    const auto expectAt = [&](int x, int y, COLORREF expected) {
        const COLORREF actual = GetPixel(dc, x, y);
        if (actual != expected) {
            std::ostringstream text;
            text << "(" << x << "," << y << ") 0x" << std::hex << actual;
            wrong.push_back(text.str());
        }
    };
    for (const Span& span : spans) {
        for (int x = span.x; x < span.x + span.length; ++x) {
            expectAt(x, span.y, RGB(200, 30, 60));
        }
        // The pixels just outside both ends: for the span 250 to 254 these are 249 and 255. They
        // catch a span that is one pixel too long or shifted.
        expectAt(span.x - 1, span.y, RGB(255, 255, 255)); // the screen shows around them
        expectAt(span.x + span.length, span.y, RGB(255, 255, 255));
    }
    // Left of the one-pixel span but directly below the first, so it would be coloured if the
    // marks were filled as one rectangle. The next point lies in the open space between the spans.
    expectAt(250, 261, RGB(255, 255, 255));
    expectAt(320, 280, RGB(255, 255, 255));
    ReleaseDC(nullptr, dc);
    checkEqual(wrong, std::vector<std::string>{},
               "each marked pixel reads back in the colour, the window below around them");

    // A click on a mark goes through to the window below, and takes the marks away.
    pointer.moveTo(252, 261);
    pointer.leftDown();
    pointer.leftUp();
    // Waits for both results together, since the click reaching the window and the marks going
    // away need not happen in a fixed order.
    pumpUntil([&] { return recorder.events.size() >= 2 && !IsWindowVisible(marks); }, 3000);
    checkEqual(recorder.events, std::vector<ButtonEvent>{{true, 52, 61}, {false, 52, 61}},
               "a click on a mark reaches the window below it");
    check(!IsWindowVisible(marks), "and the marks are gone after it");

    screen.showMarks(spans, colour, 10000);
    settle(200);
    check(IsWindowVisible(marks) != FALSE, "marks shown again");
    tap('A');
    pumpUntil([&] { return !IsWindowVisible(marks); }, 3000);
    check(!IsWindowVisible(marks), "are gone at the next key");

    // The time must be longer than the pause after it, so that the marks are still seen once
    // before they go. The flag is read at that moment because the later check is made when they
    // are already hidden.
    screen.showMarks(spans, colour, 300);
    settle(100);
    const bool shownBeforeTime = IsWindowVisible(marks) != FALSE;
    pumpUntil([&] { return !IsWindowVisible(marks); }, 3000);
    check(shownBeforeTime && !IsWindowVisible(marks), "and when their time is up");

    screen.showMarks({}, colour, 10000);
    settle(100);
    check(!IsWindowVisible(marks), "no spans show nothing");

    // Every other pixel of 300 x 200: 30,000 runs of one pixel, more than a region of the marks holds.
    std::vector<Span> many;
    for (int y = 0; y < 200; ++y) {
        // Starting at 0 on even rows and at 1 on odd ones gives a chessboard, coloured where x + y
        // is even. No two pixels of a row touch, so none can be joined: 150 runs in each of 200
        // rows.
        for (int x = y % 2; x < 300; x += 2) {
            many.push_back({250 + x, 220 + y, 1});
        }
    }
    screen.showMarks(many, colour, 10000);
    settle(500);
    check(IsWindowVisible(marks) && screen.marks().showsSnapshot(),
          "a picture of many runs shows on a copy of the screen below");
    const HDC screenDc = GetDC(nullptr);
    std::vector<std::string> wrongMany;
    // Reading single pixels from the screen is slow, so the first, middle and last rows stand for
    // the rest. Neighbouring rows are included because the pattern alternates between them.
    for (const int y : {0, 1, 99, 100, 101, 199}) {
        for (int x = 0; x < 300; ++x) {
            const COLORREF expected = (x + y) % 2 == 0 ? RGB(200, 30, 60) : RGB(255, 255, 255);
            const COLORREF actual = GetPixel(screenDc, 250 + x, 220 + y);
            // Keeps at most five wrong pixels: if the picture were missing altogether, half of the
            // 1,800 pixels read would otherwise be listed.
            if (actual != expected && wrongMany.size() < 5) {
                std::ostringstream text;
                text << "(" << 250 + x << "," << 220 + y << ") 0x" << std::hex << actual;
                wrongMany.push_back(text.str());
            }
        }
    }
    ReleaseDC(nullptr, screenDc);
    checkEqual(wrongMany, std::vector<std::string>{},
               "every other pixel reads back in the colour, the window below between them");
    tap('A');
    pumpUntil([&] { return !IsWindowVisible(marks); }, 3000);
    check(!IsWindowVisible(marks) && !screen.marks().showsSnapshot(), "and goes at the next key");
}

// ---- files: only regular files are read, and opening never waits ----

std::string kindName(murivo::platform::RegularFile::Kind kind) {
    using Kind = murivo::platform::RegularFile::Kind;
    switch (kind) {
    case Kind::RegularFile:
        return "a regular file";
    case Kind::Folder:
        return "a folder";
    case Kind::Pipe:
        return "a pipe";
    case Kind::Device:
        return "a device";
    case Kind::Missing:
        return "missing";
    }
    // Reached by a value that has no case above. It matches none of the expected names, so a new
    // kind makes a comparison fail rather than pass by chance.
    return "?";
}

void files() {
    section("files");
    using murivo::platform::RegularFile;
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    const std::filesystem::path file = std::filesystem::path(folder) / L"murivo-files-test.png";
    {
        // CREATE_ALWAYS replaces a file left by an earlier run, so the size is 13 again. The share
        // mode of 0 locks everyone else out until the handle is closed, which is why that happens
        // before the file is opened for reading.
        HANDLE out = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        WriteFile(out, "picture bytes", 13, &written, nullptr);
        CloseHandle(out);
    }
    {
        // The block ends the reader's life before DeleteFileW. Windows refuses to delete a file
        // that is still open without delete sharing, and the next part needs the file to be gone.
        RegularFile regular(file);
        checkEqual(kindName(regular.kind()), std::string("a regular file"), "a file is a regular file");
        checkEqual(regular.size(), std::int64_t(13), "with its size");
        char bytes[32] = {};
        const std::int64_t first = regular.read(bytes, sizeof bytes);
        // The first read asks for 32 bytes and gets the 13 there are; the second starts behind
        // them and must give 0, the sign for the end of the file, not an error.
        const std::int64_t second = regular.read(bytes + 13, sizeof bytes - 13);
        checkEqual(std::string(bytes, 13), std::string("picture bytes"), "and its bytes");
        check(first == 13 && second == 0, "read to its end");
    }
    DeleteFileW(file.c_str());
    {
        RegularFile missing(file);
        checkEqual(kindName(missing.kind()), std::string("missing"), "a file that is not there is missing");
        check(!missing.error().empty(), "and the system says why: " + missing.error());
    }
    checkEqual(kindName(RegularFile(std::filesystem::path(folder)).kind()), std::string("a folder"),
               "a folder is not read");
    checkEqual(kindName(RegularFile(std::filesystem::path(L"NUL")).kind()), std::string("a device"),
               "NUL is a device");
    // A pipe whose server never writes: opening it must not wait (a wait would hold this test until its
    // time is up), and nothing is read from it.
    HANDLE server = CreateNamedPipeW(L"\\\\.\\pipe\\murivo-files-test", PIPE_ACCESS_OUTBOUND,
                                     PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 0, 0, nullptr);
    check(server != INVALID_HANDLE_VALUE, "a named pipe is made");
    const RegularFile::Kind pipe =
        RegularFile(std::filesystem::path(L"\\\\.\\pipe\\murivo-files-test")).kind();
    checkEqual(kindName(pipe), std::string("a pipe"), "a named pipe is a pipe");
    CloseHandle(server);
}

} // namespace

// The brake's low-level mouse hook on a thread of its own: a run's own moves and clicks (SetCursorPos,
// SendInput) never count as the user's hand. A real mouse cannot be moved from here.
void mouseBrake(WinPointer& pointer) {
    section("mouse brake");
    murivo::platform::windows::WinMouseBrake brake;
    check(brake.available(), "the low-level mouse hook is set, on a thread of its own");
    check(!brake.userMoved(), "not watching: nothing moved");
    brake.begin();
    RecorderWindow recorder(60, 40, 480, 360);
    settle(100);
    const Point origin{int(recorder.clientOrigin().x), int(recorder.clientOrigin().y)};
    // The points run from the client's corner to (190, 95), all inside the recorder, so the
    // injected clicks land in this program's window and not in something else on the desktop.
    for (int i = 0; i < 20; ++i) {
        // The brake is told the destination before the cursor moves. Its hook runs on another
        // thread and may see the move at once, so an announcement made afterwards could come too
        // late.
        brake.movingTo({origin.x + 10 * i, origin.y + 5 * i});
        pointer.moveTo(origin.x + 10 * i, origin.y + 5 * i);
        pointer.leftDown();
        pointer.leftUp();
    }
    // Gives the hook's thread time to go through the injected events; without the pause a wrongly
    // counted move might come in only after the checks.
    settle(300);
    check(!brake.userMoved(), "the run's own moves and clicks are not the user's hand");
    checkEqual(brake.userMoves(), 0LL, "the hook counted no move of a real mouse");
    brake.end();
}

namespace {

bool keyThere(const wchar_t* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

// Creates the missing keys along the path as well as the last one, and opens those that exist.
// With a value name it also stores a DWORD there, which is what makes the key count as filled;
// without one the key stays empty.
void makeKey(const wchar_t* path, const wchar_t* value = nullptr) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
        ERROR_SUCCESS) {
        if (value != nullptr) {
            const DWORD one = 1;
            RegSetValueExW(key, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
        }
        RegCloseKey(key);
    }
}

} // namespace

// Keys that others' code makes while the program watches go again when they are left empty; what was
// there before, or was filled meanwhile, stays.
void keysMadeMeanwhile() {
    section("keys made meanwhile");
    // One situation: what is there before the watch, what is made during it, and which keys must
    // be left afterwards.
    struct Case {
        const char* name;
        bool parentBefore;    // Software\MurivoTest there before
        bool make;            // the whole path made meanwhile
        const wchar_t* value; // a value put into its deepest key
        bool parentAfter;     // expected afterwards
        bool deepestAfter;
    };
    // The first and third cases make the same empty path and differ only in the parent being there
    // before: it is removed in the first and kept in the third, although it is empty both times.
    const Case cases[] = {
        {"a path made empty meanwhile goes whole", false, true, nullptr, false, false},
        {"a path filled meanwhile stays whole", false, true, L"kept", true, true},
        {"a key there before stays; what was made inside it goes", true, true, nullptr, true, false},
        {"nothing made: nothing changes", true, false, nullptr, true, false},
    };
    // An earlier run that was cut short may have left the test key behind, which would count as
    // there before and spoil the first case.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\MurivoTest");
    for (const Case& c : cases) {
        if (c.parentBefore) {
            // Made before the watch starts, so that the watch finds it in place. Inside the block
            // below it would count as made meanwhile.
            makeKey(L"Software\\MurivoTest");
        }
        {
            // The watch lasts as long as this object: it is constructed before the keys are made,
            // and the clearing up is done when the block ends. The results can therefore be
            // checked only after the closing brace.
            const murivo::platform::KeysMadeMeanwhile watched("Software\\MurivoTest\\Organization\\Defaults");
            if (c.make) {
                makeKey(L"Software\\MurivoTest\\Organization\\Defaults", c.value);
            }
        }
        // The middle key, Organization, has no column of its own in the table, since it is made
        // together with the deepest one and must share its fate. Software itself must survive each
        // case, so clearing up has to stop below it.
        check(keyThere(L"Software\\MurivoTest") == c.parentAfter &&
                  keyThere(L"Software\\MurivoTest\\Organization\\Defaults") == c.deepestAfter &&
                  keyThere(L"Software") && keyThere(L"Software\\MurivoTest\\Organization") == c.deepestAfter,
              c.name);
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\MurivoTest");
    }
}

int main() {
    try {
        versionResource();
        manifestAndIcon();
        dibLayout();
        absolutePositions();
        // Made inside the try block, so that a failure to set up the pointer is reported as a
        // failed check too. The same pointer serves all the checks that move the cursor or click.
        WinPointer pointer;
        cursorPosition(pointer);
        clicks(pointer);
        slowProgram(pointer);
        // This and the next two register some of the same keys, F6 among them. They depend on each
        // function's registrars giving their keys back on destruction, so they must run one after
        // the other.
        hotkeys();
        hotkeysWithControl();
        conflictingRegistration();
        screenPainting();
        marks(pointer);
        mouseBrake(pointer);
        files();
        keysMadeMeanwhile();
    } catch (const std::exception& error) {
        // An escaped exception skips the checks that were still to come but counts as a failure,
        // so the program cannot end with a good result after an incomplete run.
        check(false, std::string("no exception escapes: ") + error.what());
    }
    return finish();
}
