// The whole program on Windows (or Wine's Windows), as a user meets it: murivo.exe started from the folder
// its package unpacks to, and everything done through the mouse, the keyboard and the screen. Injected
// input reaches the windows of this desktop only, so the witness for the clicks of a run is a window of
// this program. Qt's controls are no windows of their own: they are found where the Linux build puts
// them (the layout table) and read back from the screen, and texts are read through the clipboard as a
// user would copy them.
//   test_murivo_program.exe PACKAGE_FOLDER [SCREENSHOT_FOLDER]
// Prints one line per check and exits with 1 when any fails.
#include "tests/windows/MainWindowLayout.h"
#include "tests/windows/support/Checks.h"
#include "tests/windows/support/ClickWitness.h"
#include "tests/windows/support/Pump.h"
#include "tests/windows/support/ScreenCapture.h"
#include "tests/windows/support/SlowWitness.h"
#include "tests/windows/support/SyntheticInput.h"
#include "tests/windows/support/VersionText.h"

#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace murivo::wintest;
namespace fs = std::filesystem;

namespace {

// ---- where things are ----

fs::path packageFolder; // murivo.exe and what it needs
fs::path workFolder;    // the pictures the user opens
fs::path shotFolder;    // screenshots, when asked for

void saveShot(const ScreenCapture& capture, const wchar_t* name) {
    if (!shotFolder.empty()) {
        capture.saveBmp((shotFolder / name).wstring());
    }
}

// ---- pictures the user opens ----

// A picture as rows of letters: R red, G green, B blue, K black, . white.
using Rows = std::vector<std::string>;

COLORREF colourOf(char letter) {
    switch (letter) {
    case 'R':
        return RGB(255, 0, 0);
    case 'G':
        return RGB(0, 255, 0);
    case 'B':
        return RGB(0, 0, 255);
    case 'K':
        return RGB(0, 0, 0);
    default:
        return RGB(255, 255, 255);
    }
}

void writeFile(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

// A 24-bit bottom-up BMP, as paint programs write them.
void writeBmp(const fs::path& file, const Rows& rows) {
    const int width = int(rows.front().size());
    const int height = int(rows.size());
    const int stride = (width * 3 + 3) / 4 * 4;
    BITMAPFILEHEADER head{};
    BITMAPINFOHEADER info{};
    info.biSize = sizeof(info);
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    head.bfType = 0x4D42;
    head.bfOffBits = sizeof(head) + sizeof(info);
    head.bfSize = head.bfOffBits + DWORD(stride * height);
    std::string bytes(reinterpret_cast<const char*>(&head), sizeof(head));
    bytes.append(reinterpret_cast<const char*>(&info), sizeof(info));
    for (int y = height - 1; y >= 0; --y) {
        std::string row(std::size_t(stride), '\0');
        for (int x = 0; x < width; ++x) {
            const COLORREF c = colourOf(rows[std::size_t(y)][std::size_t(x)]);
            row[std::size_t(3 * x)] = char(GetBValue(c));
            row[std::size_t(3 * x + 1)] = char(GetGValue(c));
            row[std::size_t(3 * x + 2)] = char(GetRValue(c));
        }
        bytes += row;
    }
    writeFile(file, bytes);
}

// The positions of the red pixels, row by row, left to right, moved by an offset.
std::vector<POINT> redPixels(const Rows& rows, POINT offset, int firstRow = 0) {
    std::vector<POINT> points;
    for (int y = firstRow; y < int(rows.size()); ++y) {
        for (int x = 0; x < int(rows[std::size_t(y)].size()); ++x) {
            if (rows[std::size_t(y)][std::size_t(x)] == 'R') {
                points.push_back({offset.x + x, offset.y + y});
            }
        }
    }
    return points;
}

// ---- windows ----

std::wstring titleOf(HWND window) {
    wchar_t text[256] = L"";
    GetWindowTextW(window, text, 256);
    return text;
}

POINT clientOrigin(HWND window) {
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    return origin;
}

SIZE clientSize(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    return {client.right, client.bottom};
}

std::string sizeText(const SIZE& size) {
    return std::to_string(size.cx) + " x " + std::to_string(size.cy);
}

// A text read from the program, for comparisons and messages.
std::string shown(const std::optional<std::wstring>& text) {
    return text ? ascii(*text) : std::string("<nothing>");
}

// Tray icons docked into an X11 tray: Wine shows each as a window inside one of the tray's own windows.
int dockedTrayIcons() {
    int count = 0;
    EnumWindows(
        [](HWND top, LPARAM counter) -> BOOL {
            EnumChildWindows(
                top,
                [](HWND child, LPARAM counter) -> BOOL {
                    wchar_t name[64] = L"";
                    GetClassNameW(child, name, 64);
                    if (std::wstring(name) == L"__winex11_tray_icon" && IsWindowVisible(child)) {
                        ++*reinterpret_cast<int*>(counter);
                    }
                    return TRUE;
                },
                counter);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
}

// ---- the program under test ----

class Program {
public:
    explicit Program(const fs::path& executable) {
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        std::wstring commandLine = L"\"" + executable.wstring() + L"\"";
        // Started from another folder: what it needs must come from its own.
        if (!CreateProcessW(executable.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            workFolder.c_str(), &startup, &m_process)) {
            throw std::runtime_error("cannot start " + executable.string());
        }
    }
    ~Program() {
        if (running()) {
            TerminateProcess(m_process.hProcess, 99);
            WaitForSingleObject(m_process.hProcess, 5000);
        }
        CloseHandle(m_process.hThread);
        CloseHandle(m_process.hProcess);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool running() const { return WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT; }
    // Ends it outright, as the task manager's End task does: no code of its own runs.
    void kill() const {
        TerminateProcess(m_process.hProcess, 1);
        WaitForSingleObject(m_process.hProcess, 5000);
    }
    DWORD id() const { return m_process.dwProcessId; }

    // The visible top-level windows of the program.
    std::vector<HWND> windows() const {
        struct Search {
            DWORD id;
            std::vector<HWND> found;
        } search{m_process.dwProcessId, {}};
        EnumWindows(
            [](HWND window, LPARAM data) -> BOOL {
                auto* s = reinterpret_cast<Search*>(data);
                DWORD owner = 0;
                GetWindowThreadProcessId(window, &owner);
                if (owner == s->id && IsWindowVisible(window)) {
                    s->found.push_back(window);
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    // Waits for a visible window of the program that the test accepts.
    HWND waitForWindow(const std::function<bool(HWND)>& accept, DWORD milliseconds) const {
        HWND found = nullptr;
        pumpUntil(
            [&] {
                for (HWND window : windows()) {
                    if (accept(window)) {
                        found = window;
                        return true;
                    }
                }
                return !running();
            },
            milliseconds);
        return found;
    }

    // A window that is not the main window and not a balloon (balloons are tool windows).
    HWND waitForDialog(HWND main, DWORD milliseconds) const {
        return waitForWindow(
            [main](HWND window) {
                return window != main && (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) == 0;
            },
            milliseconds);
    }

    std::optional<DWORD> waitForExit(DWORD milliseconds) const {
        pumpUntil([&] { return !running(); }, milliseconds);
        DWORD code = 0;
        if (running() || !GetExitCodeProcess(m_process.hProcess, &code)) {
            return std::nullopt;
        }
        return code;
    }

    // The file names of the DLLs loaded into the program, in lower case.
    std::set<std::string> loadedModules() const {
        std::set<std::string> names;
        const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, m_process.dwProcessId);
        if (snapshot == INVALID_HANDLE_VALUE) {
            return names;
        }
        MODULEENTRY32W module{};
        module.dwSize = sizeof(module);
        for (BOOL more = Module32FirstW(snapshot, &module); more; more = Module32NextW(snapshot, &module)) {
            names.insert(lowerAscii(module.szExePath));
        }
        CloseHandle(snapshot);
        return names;
    }

private:
    PROCESS_INFORMATION m_process{};
};

// ---- the clipboard: texts are read as a user copies them ----

void clearClipboard() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (OpenClipboard(nullptr)) {
            EmptyClipboard();
            CloseClipboard();
            return;
        }
        settle(20);
    }
}

std::optional<std::wstring> clipboardText() {
    std::optional<std::wstring> text;
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(nullptr)) {
        return text;
    }
    if (const HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = std::wstring(chars);
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

// Ctrl+C in whatever has the focus, and the text that lands on the clipboard.
std::optional<std::wstring> copy() {
    clearClipboard();
    chord(VK_CONTROL, 'C');
    std::optional<std::wstring> text;
    pumpUntil([&] { return (text = clipboardText()).has_value(); }, 5000);
    return text;
}

// ---- the main window's controls, where the Linux build puts them ----

struct Control {
    std::string name;
    std::string kind;
    RECT rect; // client coordinates of the main window
};

std::vector<Control> layoutTable() {
    std::vector<Control> controls;
    std::istringstream lines(mainWindowLayout);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        Control c;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        fields >> c.name >> c.kind >> x >> y >> width >> height;
        c.rect = {x, y, x + width, y + height};
        controls.push_back(c);
    }
    return controls;
}

const Control& control(const std::string& name) {
    static const std::vector<Control> table = layoutTable();
    for (const Control& c : table) {
        if (c.name == name) {
            return c;
        }
    }
    throw std::runtime_error("no control " + name + " in the layout table");
}

class MainWindow {
public:
    // `scale`: the program's windows are shown at that scale, their units that many screen pixels.
    MainWindow(const Program& program, HWND window, double scale = 1)
        : m_program(program)
        , m_window(window)
        , m_scale(scale) {}

    HWND handle() const { return m_window; }
    POINT origin() const { return clientOrigin(m_window); }
    // Units of the window (the layout table's) in screen pixels.
    LONG pixels(LONG units) const { return LONG(std::lround(units * m_scale)); }
    POINT toScreen(POINT client) const {
        return {origin().x + pixels(client.x), origin().y + pixels(client.y)};
    }

    void click(POINT client) const {
        const POINT at = toScreen(client);
        clickAt(at.x, at.y);
        settle(150);
    }
    void clickControl(const std::string& name) const {
        const RECT& r = control(name).rect;
        click({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }

    // The text of an edit field, selected and copied as a user would.
    std::optional<std::wstring> fieldText(const std::string& name) const {
        clickControl(name);
        chord(VK_CONTROL, 'A');
        settle(50);
        return copy();
    }
    // Replaces the text of an edit field by typing.
    void typeInto(const std::string& name, const std::wstring& text) const {
        clickControl(name);
        chord(VK_CONTROL, 'A');
        typeText(text);
        settle(150);
    }

    ScreenCapture capture() const {
        const SIZE size = clientSize(m_window);
        return ScreenCapture::grab(origin().x, origin().y, size.cx, size.cy);
    }

    // Waits until the picture area shows the picture's pixels at its natural size; the number of pixels
    // that differ by more than the tolerance at the last look.
    int waitForPicture(const std::function<COLORREF(int, int)>& pixel, int width, int height,
                       int tolerance = 0, POINT skipped = {-1, -1}) const {
        const RECT& area = control("pic_Image").rect;
        int wrong = 0;
        pumpUntil(
            [&] {
                const ScreenCapture shot = capture();
                wrong = 0;
                for (int y = 0; y < height; ++y) {
                    for (int x = 0; x < width; ++x) {
                        if (x == skipped.x && y == skipped.y) {
                            continue;
                        }
                        const int left = pixels(area.left) + x;
                        const int top = pixels(area.top) + y;
                        if (!shot.contains(left, top) ||
                            colourDistance(shot.at(left, top), pixel(x, y)) > tolerance) {
                            ++wrong;
                        }
                    }
                }
                return wrong == 0;
            },
            5000);
        return wrong;
    }
    int waitForPicture(const Rows& rows) const {
        return waitForPicture([&](int x, int y) { return colourOf(rows[std::size_t(y)][std::size_t(x)]); },
                              int(rows.front().size()), int(rows.size()));
    }

    // Load Picture, then the path typed into the dialog and Return, as on the typical road. False when
    // the dialog did not come or did not go.
    bool loadThroughDialog(const fs::path& file) const {
        clickControl("btn_loadImage");
        const HWND dialog = m_program.waitForDialog(m_window, 10000);
        if (dialog == nullptr || !pumpUntil([&] { return GetForegroundWindow() == dialog; }, 5000)) {
            return false;
        }
        settle(300); // the file name field takes the focus as the dialog opens
        typeText(file.wstring());
        tap(VK_RETURN);
        return pumpUntil([&] { return !IsWindowVisible(dialog); }, 10000);
    }

    // The error box that a failure ends in: its caption and its text, copied with Ctrl+C; closed with OK.
    std::optional<std::wstring> errorBoxText(std::wstring* caption = nullptr) const {
        const HWND box = m_program.waitForDialog(m_window, 10000);
        if (box == nullptr) {
            return std::nullopt;
        }
        SetForegroundWindow(box);
        pumpUntil([&] { return GetForegroundWindow() == box; }, 5000);
        settle(200);
        if (caption != nullptr) {
            *caption = titleOf(box);
        }
        std::optional<std::wstring> text = copy();
        tap(VK_RETURN);
        pumpUntil([&] { return !IsWindowVisible(box); }, 5000);
        return text;
    }

private:
    const Program& m_program;
    HWND m_window;
    double m_scale;
};

// The message of an error box as Ctrl+C copies it (caption, text and buttons between dashed lines).
std::string boxMessage(const std::optional<std::wstring>& copied) {
    if (!copied) {
        return "<no box>";
    }
    std::wistringstream lines(*copied);
    std::vector<std::wstring> parts;
    for (std::wstring line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == L'\r') {
            line.pop_back();
        }
        if (!line.empty() && line.find_first_not_of(L'-') != std::wstring::npos) {
            parts.push_back(line);
        }
    }
    return parts.size() >= 2 ? ascii(parts[1]) : ascii(*copied);
}

// ---- reading the screen ----

COLORREF panelBackground(const ScreenCapture& shot) {
    return shot.at(300, 600); // the empty panel between the offset fields and the colour index
}

// How many of the pixels on a line differ from the background by more than a little.
double inkShare(const ScreenCapture& shot, COLORREF background, POINT from, POINT step, int count) {
    int ink = 0;
    for (int i = 0; i < count; ++i) {
        const int x = from.x + step.x * i;
        const int y = from.y + step.y * i;
        if (shot.contains(x, y) && colourDistance(shot.at(x, y), background) > 24) {
            ++ink;
        }
    }
    return count > 0 ? double(ink) / count : 0;
}

// A framed control (button, edit field, status bar): its outline lies exactly on its rectangle. Every
// side drawn, and the line just outside it left as the panel.
std::string frameProblem(const ScreenCapture& shot, COLORREF background, const RECT& r,
                         bool edgeOfPanel = false) {
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    struct Side {
        const char* name;
        POINT inside;
        POINT outside;
        POINT step;
        int count;
    };
    // The corners are left out: styles round them.
    const std::array<Side, 4> sides{{
        {"top", {r.left + 2, r.top}, {r.left + 2, r.top - 1}, {1, 0}, width - 4},
        {"bottom", {r.left + 2, r.bottom - 1}, {r.left + 2, r.bottom}, {1, 0}, width - 4},
        {"left", {r.left, r.top + 2}, {r.left - 1, r.top + 2}, {0, 1}, height - 4},
        {"right", {r.right - 1, r.top + 2}, {r.right, r.top + 2}, {0, 1}, height - 4},
    }};
    std::ostringstream problem;
    for (const Side& side : sides) {
        const double drawn = inkShare(shot, background, side.inside, side.step, side.count);
        const double outside = inkShare(shot, background, side.outside, side.step, side.count);
        // A status bar reaches the panel's own bottom and right edges: nothing to see outside there.
        const bool outsideSeen =
            !edgeOfPanel || std::string(side.name) == "top" || std::string(side.name) == "left";
        if (drawn < 0.9 || (outsideSeen && outside > 0.1)) {
            problem << " " << side.name << " edge " << int(drawn * 100) << "% drawn, " << int(outside * 100)
                    << "% just outside;";
        }
    }
    return problem.str();
}

// The box around everything drawn in an area that differs from the background; empty when nothing is.
RECT inkBox(const ScreenCapture& shot, COLORREF background, const RECT& area) {
    RECT box{area.right, area.bottom, area.left, area.top};
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            if (shot.contains(x, y) && colourDistance(shot.at(x, y), background) > 60) {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
        }
    }
    return box;
}

bool isEmpty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

std::string text(const RECT& r) {
    std::ostringstream out;
    out << "(" << r.left << ", " << r.top << ") " << r.right - r.left << " x " << r.bottom - r.top;
    return out.str();
}

// ---- reading a line of text from the screen ----

// One character of a line of text on the screen: the columns of its ink, top to bottom.
struct Glyph {
    std::vector<std::uint32_t> columns; // bit y set where the ink is
    friend bool operator==(const Glyph&, const Glyph&) = default;
};

// The glyphs of a single line of text in an area, split where a column has no ink.
std::vector<Glyph> glyphsIn(const ScreenCapture& shot, const RECT& area, COLORREF background) {
    std::vector<Glyph> glyphs;
    Glyph current;
    for (int x = area.left; x < area.right; ++x) {
        std::uint32_t column = 0;
        for (int y = area.top; y < area.bottom && y - area.top < 32; ++y) {
            if (shot.contains(x, y) && colourDistance(shot.at(x, y), background) > 60) {
                column |= 1u << (y - area.top);
            }
        }
        if (column != 0) {
            current.columns.push_back(column);
        } else if (!current.columns.empty()) {
            glyphs.push_back(current);
            current = {};
        }
    }
    if (!current.columns.empty()) {
        glyphs.push_back(current);
    }
    return glyphs;
}

// ---- the checks ----

struct Session {
    Program& program;
    MainWindow main;
    ClickWitness& recorder;
    POINT offset;     // the offsets typed into the fields: inside the recorder's client area
    POINT inRecorder; // where the offset lies in the recorder's client area, as its clicks arrive
};

// The rows of the pictures that are drawn while a key or the mouse stops the run: enough that the run
// is still going when the stop arrives, also on a busy machine (a run of 60 rows, under a second, once
// ended before a started xdotool had moved the mouse), and few enough to fit the picture area (161 pixels)
// and the recorder (200, from row 40).
constexpr int runRows = 140;

// Waits until the run has sent that many presses.
void waitForPresses(ClickWitness& recorder, std::size_t presses) {
    pumpUntil([&] { return recorder.pressesSent() >= presses; }, 15000);
}

std::size_t pressesIn(const std::vector<ButtonEvent>& events) {
    return std::size_t(
        std::count_if(events.begin(), events.end(), [](const ButtonEvent& e) { return e.down; }));
}

void package() {
    section("the package");
    const fs::path exe = packageFolder / "murivo.exe";
    check(fs::is_regular_file(exe), "murivo.exe is in the package folder " + packageFolder.string());
    // Every file the program needs is beside it, and nothing else.
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(packageFolder)) {
        if (entry.is_regular_file()) {
            files.insert(lowerAscii(fs::relative(entry.path(), packageFolder).generic_wstring()));
        }
    }
    checkEqual(
        std::vector<std::string>(files.begin(), files.end()),
        std::vector<std::string>{"imageformats/qgif.dll", "imageformats/qico.dll", "libgcc_s_seh-1.dll",
                                 "libstdc++-6.dll", "libwinpthread-1.dll", "murivo-guardian.exe",
                                 "murivo.exe", "platforms/qwindows.dll", "qt6core.dll", "qt6gui.dll",
                                 "qt6widgets.dll", "styles/qwindowsvistastyle.dll"},
        "the package holds the program, the release Qt DLLs, the plugins it uses and the MinGW runtime");

    checkEqual(fixedFileVersion(exe.wstring()), std::optional<std::string>(MURIVO_FILE_VERSION),
               std::string("murivo.exe's VERSIONINFO has the file version ") + MURIVO_FILE_VERSION);
    checkEqual(ascii(versionString(exe.wstring(), L"ProductVersion").value_or(L"<missing>")),
               std::string(MURIVO_PRODUCT_VERSION),
               std::string("and the product version text \"") + MURIVO_PRODUCT_VERSION + "\"");

    // A program for the Windows subsystem: started from Explorer it opens no console window.
    std::ifstream in(exe, std::ios::binary);
    IMAGE_DOS_HEADER dos{};
    in.read(reinterpret_cast<char*>(&dos), sizeof(dos));
    IMAGE_NT_HEADERS64 nt{};
    in.seekg(dos.e_lfanew);
    in.read(reinterpret_cast<char*>(&nt), sizeof(nt));
    checkEqual(int(nt.OptionalHeader.Subsystem), int(IMAGE_SUBSYSTEM_WINDOWS_GUI),
               "murivo.exe is a GUI program (the WIN32 subsystem), without a console");

    // Its resources: the manifest asking for asInvoker and common controls 6, and the icon.
    const HMODULE image = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    std::string manifest;
    if (const HRSRC resource = image ? FindResourceW(image, MAKEINTRESOURCEW(1), RT_MANIFEST) : nullptr) {
        const auto* bytes = static_cast<const char*>(LockResource(LoadResource(image, resource)));
        manifest.assign(bytes, SizeofResource(image, resource));
    }
    check(manifest.find("level=\"asInvoker\" uiAccess=\"false\"") != std::string::npos &&
              manifest.find("Microsoft.Windows.Common-Controls") != std::string::npos,
          "its manifest asks for asInvoker without uiAccess, and for the common controls");
    check(image != nullptr && FindResourceW(image, L"IDI_ICON1", RT_GROUP_ICON) != nullptr,
          "it carries the application icon IDI_ICON1");
    if (image != nullptr) {
        FreeLibrary(image);
    }
}

HWND startedMainWindow(Program& program, int traysBefore) {
    section("start-up");
    const HWND window = program.waitForWindow([](HWND w) { return titleOf(w) == L"Murivo"; }, 30000);
    check(window != nullptr, "murivo.exe starts and maps its main window, captioned \"Murivo\"");
    if (window == nullptr) {
        throw std::runtime_error("no main window");
    }
    settle(500);
    checkEqual(sizeText(clientSize(window)), std::string("761 x 628"),
               "the main window's client area is 761 x 628");
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT frame{};
    GetWindowRect(window, &frame);
    const POINT centre{(frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2};
    check(std::abs(centre.x - (work.left + work.right) / 2) <= 8 &&
              std::abs(centre.y - (work.top + work.bottom) / 2) <= 16,
          "it comes up at the centre of the screen");
    const bool docked = pumpUntil([&] { return dockedTrayIcons() == traysBefore + 1; }, 10000);
    check(docked, "its tray icon docks into the desktop's tray");
    return window;
}

void layout(const MainWindow& main) {
    section("layout, against where the Linux build puts each control");
    main.click({300, 600}); // the focus to the window, the pointer onto the bare panel
    settle(300);
    const ScreenCapture shot = main.capture();
    saveShot(shot, L"main-window.bmp");
    const COLORREF background = panelBackground(shot);
    for (const Control& c : layoutTable()) {
        const RECT& r = c.rect;
        std::string problem;
        if (c.kind == "button" || c.kind == "edit" || c.kind == "statusbar") {
            problem = frameProblem(shot, background, r, c.kind == "statusbar");
            if (c.kind == "button" && problem.empty()) {
                // The caption sits in the middle of the button.
                const RECT ink = inkBox(shot, background, {r.left + 3, r.top + 3, r.right - 3, r.bottom - 3});
                const int dx = (ink.left + ink.right) - (r.left + r.right);
                const int dy = (ink.top + ink.bottom) - (r.top + r.bottom);
                if (isEmpty(ink) || std::abs(dx) > 4 || std::abs(dy) > 4) {
                    problem = " caption at " + text(ink);
                }
            }
        } else if (c.kind == "label" || c.kind == "checkbox") {
            // Text (and the check box's box) starting at the left edge, inside the height.
            // (The search stops short of the panel's right edge.)
            const RECT ink =
                inkBox(shot, background,
                       {r.left - 4, r.top - 3, std::min<LONG>(r.right + 40, shot.width() - 2), r.bottom + 3});
            if (isEmpty(ink) || ink.left < r.left || ink.left > r.left + 2 || ink.top < r.top ||
                ink.bottom > r.bottom || ink.right < r.left + (r.right - r.left) / 2) {
                problem = " drawn at " + text(ink);
            }
        } else if (c.kind == "panel") {
            // The raised panel: its top edge is a light line across the window, the window above it plain.
            const double edge =
                inkShare(shot, RGB(0, 0, 0), {r.left + 2, r.top}, {1, 0}, r.right - r.left - 4);
            const double above =
                inkShare(shot, background, {r.left + 2, r.top - 1}, {1, 0}, r.right - r.left - 4);
            bool lighter = true;
            for (int x = r.left + 2; x < r.right - 2; ++x) {
                lighter = lighter && GetRValue(shot.at(x, r.top)) > GetRValue(background);
            }
            if (edge < 0.9 || above > 0.1 || !lighter) {
                problem = " no raised edge at its top";
            }
        } else if (c.kind == "picture") {
            // Before a picture is loaded the area shows nothing.
            if (!isEmpty(inkBox(shot, background, r))) {
                problem = " something is drawn in the empty picture area";
            }
        }
        check(problem.empty(), c.name + " (" + c.kind + ") at " + text(r) + problem);
    }
}

void typicalRoad(Session& s) {
    section("the typical road: load, pick, offsets, F10 in another program");
    const Rows road{"..R.....", ".RRR..G.", "RRRRR.KK", "..R..RRR"};
    writeBmp(workFolder / "road.bmp", road);
    check(s.main.loadThroughDialog(workFolder / "road.bmp"),
          "Load Picture opens the dialog; the typed path and Return close it");
    checkEqual(s.main.waitForPicture(road), 0,
               "the picture shows at its natural size, its top-left pixel at pic_Image's corner (80, 48)");

    s.main.click({control("pic_Image").rect.left + 2, control("pic_Image").rect.top});
    checkEqual(shown(s.main.fieldText("Edit1")), std::string("255"),
               "a click on a red pixel puts 255 into Edit1");

    s.main.typeInto("off_X", std::to_wstring(s.offset.x));
    s.main.typeInto("off_Y", std::to_wstring(s.offset.y));
    checkEqual(shown(s.main.fieldText("off_X")), std::to_string(s.offset.x), "off_X holds the typed offset");
    checkEqual(shown(s.main.fieldText("off_Y")), std::to_string(s.offset.y), "off_Y holds the typed offset");

    check(s.recorder.bringToFront(), "the program to draw on comes to the front");
    s.recorder.clear();
    tap(VK_F10);
    const std::vector<ButtonEvent> expected = clicksAt(redPixels(road, s.inRecorder));
    waitForPresses(s.recorder, expected.size() / 2);
    checkEqual(s.recorder.collect(), expected,
               "F10 sent with SendInput: the recorder gets exactly the clicks of the red pixels, row by row, "
               "each press followed by its release");
}

// The presses and releases of a stroke run: per run of red pixels in a row, a press at its first pixel
// and a release at its last (the moves between them are not recorded).
std::vector<ButtonEvent> strokesAt(const Rows& rows, POINT offset) {
    std::vector<ButtonEvent> events;
    for (int y = 0; y < int(rows.size()); ++y) {
        const std::string& row = rows[std::size_t(y)];
        for (std::size_t x = 0; x < row.size(); ++x) {
            if (row[x] != 'R' || (x > 0 && row[x - 1] == 'R')) {
                continue;
            }
            std::size_t last = x;
            while (last + 1 < row.size() && row[last + 1] == 'R') {
                ++last;
            }
            events.push_back({true, offset.x + int(x), offset.y + y});
            events.push_back({false, offset.x + int(last), offset.y + y});
        }
    }
    return events;
}

// With the typical road's picture loaded and its colour picked: Ctrl+F7 shows where the run will land,
// clicking nothing, and Ctrl+F10 draws each run of the colour as one drag.
void strokesAndLanding(Session& s) {
    section("Ctrl+F7 shows where the run lands, Ctrl+F10 draws in strokes");
    const Rows road{"..R.....", ".RRR..G.", "RRRRR.KK", "..R..RRR"};
    check(s.recorder.bringToFront(), "the program to draw on comes to the front");
    s.recorder.clear();
    chord(VK_CONTROL, VK_F7);
    const std::vector<POINT> red = redPixels(road, s.offset);
    const auto marked = [&] {
        const ScreenCapture screen = ScreenCapture::grab(s.offset.x - 1, s.offset.y - 1, 10, 6);
        for (int y = 0; y < int(road.size()); ++y) {
            for (int x = -1; x <= int(road[0].size()); ++x) {
                const bool isRed =
                    x >= 0 && x < int(road[0].size()) && road[std::size_t(y)][std::size_t(x)] == 'R';
                if ((colourDistance(screen.at(x + 1, y + 1), RGB(255, 0, 0)) < 16) != isRed) {
                    return false;
                }
            }
        }
        return true;
    };
    check(pumpUntil(marked, 5000),
          "Ctrl+F7: the " + std::to_string(red.size()) +
              " red pixels read back from the screen in red at pixel + offset, over the recorder, and only "
              "those");
    saveShot(ScreenCapture::grab(s.offset.x - 30, s.offset.y - 40, 230, 200), L"landing.bmp");
    // The marks' window: the program's window that the mouse passes through, over the offset.
    const HWND marks = s.program.waitForWindow(
        [&](HWND window) {
            const LONG style = GetWindowLongW(window, GWL_EXSTYLE);
            RECT frame{};
            GetWindowRect(window, &frame);
            return (style & WS_EX_TRANSPARENT) != 0 && (style & WS_EX_LAYERED) != 0 &&
                   PtInRect(&frame, red.front()) != FALSE;
        },
        1000);
    check(marks != nullptr, "the marks are a window of the program's own, which the mouse passes through");
    check(marks != nullptr && pumpUntil([&] { return IsWindowVisible(marks) == FALSE; }, 5000),
          "the marks are gone after their 3 seconds");
    checkEqual(s.recorder.collect(), std::vector<ButtonEvent>{}, "and nothing was clicked");

    s.recorder.clear();
    chord(VK_CONTROL, VK_F10);
    const std::vector<ButtonEvent> expected = strokesAt(road, s.inRecorder);
    waitForPresses(s.recorder, expected.size() / 2);
    checkEqual(
        s.recorder.collect(), expected,
        "Ctrl+F10: one press at the first pixel and one release at the last of each run of red, row by "
        "row");
}

// Ctrl+F11 after a run into a program that lost one press in five: the screen shows what did not land, and
// exactly those pixels are clicked again, after which every one shows. The program draws where it takes
// a press, over the recorder's place.
void checkAndRepair(Session& s) {
    section("Ctrl+F11 checks the drawing and clicks again what did not show");
    const Rows road{"..R.....", ".RRR..G.", "RRRRR.KK", "..R..RRR"};
    const std::vector<POINT> red = redPixels(road, s.offset);
    RECT frame{};
    GetWindowRect(s.recorder.handle(), &frame);
    SlowWitness paint(frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, 0,
                      {true, 5, int(red.size())});
    SetForegroundWindow(paint.handle());
    settle(300);
    tap(VK_F10);
    const std::vector<POINT> drawn = paint.presses(red.size(), 15000);
    const auto same = [](const std::vector<POINT>& a, const std::vector<POINT>& b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(),
                          [](const POINT& p, const POINT& q) { return p.x == q.x && p.y == q.y; });
    };
    check(same(drawn, red), "F10: the program takes every click of the red pixels where it was sent");
    settle(500);
    chord(VK_CONTROL, VK_F11);
    std::vector<POINT> lost;
    for (std::size_t i = 4; i < red.size(); i += 5) {
        lost.push_back(red[i]);
    }
    const std::vector<POINT> all = paint.presses(red.size() + lost.size(), 15000);
    check(all.size() == red.size() + lost.size() &&
              same(std::vector<POINT>(all.begin() + std::ptrdiff_t(red.size()), all.end()), lost),
          "Ctrl+F11: exactly the " + std::to_string(lost.size()) +
              " pixels it lost are clicked again, in order");
    settle(500);
    const ScreenCapture screen = ScreenCapture::grab(s.offset.x, s.offset.y, 8, 4);
    bool allShow = true;
    for (const POINT& at : red) {
        allShow =
            allShow && colourDistance(screen.at(at.x - s.offset.x, at.y - s.offset.y), RGB(0, 0, 0)) < 16;
    }
    check(allShow, "and every red pixel of the picture now shows on the program's canvas");
    saveShot(ScreenCapture::grab(s.offset.x - 30, s.offset.y - 40, 230, 200), L"repaired.bmp");
    chord(VK_CONTROL, VK_F11);
    settle(1000);
    check(paint.presses(all.size() + 1, 500).size() == all.size(),
          "Ctrl+F11 once more: everything shows, nothing is clicked");
}

// Balloons are tool windows of the program's own, above the others.
bool isBalloon(HWND window) {
    const LONG style = GetWindowLongW(window, GWL_EXSTYLE);
    return (style & WS_EX_TOOLWINDOW) != 0 && (style & WS_EX_TOPMOST) != 0;
}

void cursorReadout(Session& s) {
    section("the cursor readout in a balloon");
    s.main.clickControl("chk_Cursorpos");
    const HWND balloon = s.program.waitForWindow(isBalloon, 5000);
    check(balloon != nullptr, "ticking \"Get curser possiosion\" shows a balloon within a second or two");
    RECT frame{};
    GetWindowRect(balloon, &frame);
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    check(balloon != nullptr && frame.left >= work.left && frame.top >= work.top &&
              frame.right <= work.right && frame.bottom <= work.bottom && frame.right - frame.left > 50 &&
              frame.bottom - frame.top > 20,
          "the balloon lies on the screen, at " + text(frame));
    settle(300);
    saveShot(ScreenCapture::grabScreen(), L"balloon.bmp");
    s.main.clickControl("chk_Cursorpos");
}

void pictureFormats(Session& s, const fs::path& fixtures) {
    section("picture formats through the package's plugins and the program's JPEG decoder");
    // The dots, with the bottom-right pixel transparent where the format has transparency: the area's
    // background shows there, so it is not compared.
    const auto dots = [](int x, int y) {
        static const std::array<std::array<COLORREF, 4>, 3> colours{{
            {RGB(255, 0, 0), RGB(255, 255, 255), RGB(255, 0, 0), RGB(255, 255, 255)},
            {RGB(255, 255, 255), RGB(0, 255, 0), RGB(255, 255, 255), RGB(0, 0, 255)},
            {RGB(0, 0, 0), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255)},
        }};
        return colours[std::size_t(y)][std::size_t(x)];
    };
    struct Format {
        const char* file;
        int width;
        int height;
        int tolerance;
        bool red; // all red (the JPEG photo), else the dots
    };
    for (const Format& f : {Format{"dots.gif", 4, 3, 0, false}, Format{"dots.ico", 4, 3, 0, false},
                            Format{"dots.png", 4, 3, 0, false}, Format{"photo.JPG", 8, 6, 12, true}}) {
        fs::copy_file(fixtures / f.file, workFolder / f.file, fs::copy_options::overwrite_existing);
        const bool loaded = s.main.loadThroughDialog(workFolder / f.file);
        const int wrong =
            s.main.waitForPicture([&](int x, int y) { return f.red ? RGB(255, 0, 0) : dots(x, y); }, f.width,
                                  f.height, f.tolerance, f.red ? POINT{-1, -1} : POINT{3, 2});
        check(loaded && wrong == 0, std::string(f.file) + " opens and shows its pixels");
    }
    // Every DLL of the package is in use: none is there for nothing.
    const std::set<std::string> modules = s.program.loadedModules();
    std::vector<std::string> unused;
    for (const auto& entry : fs::recursive_directory_iterator(packageFolder)) {
        const std::string name = lowerAscii(entry.path().wstring());
        if (entry.is_regular_file() && entry.path().extension() == ".dll" && modules.count(name) == 0) {
            unused.push_back(lowerAscii(entry.path().filename().wstring()));
        }
    }
    checkEqual(unused, std::vector<std::string>{},
               "every DLL of the package is loaded from the package folder");
}

void badOffset(Session& s, const Rows& loaded) {
    section("a bad offset");
    s.main.typeInto("off_X", L"abc");
    checkEqual(shown(s.main.fieldText("off_X")), std::string("abc"), "off_X holds \"abc\"");
    s.recorder.bringToFront();
    s.recorder.clear();
    tap(VK_F10);
    std::wstring caption;
    const std::optional<std::wstring> box = s.main.errorBoxText(&caption);
    checkEqual(boxMessage(box), std::string("'abc' is not a valid integer value."),
               "F10 with \"abc\" in off_X ends in the error box");
    checkEqual(ascii(caption), std::string("Murivo"), "the error box has the application title as caption");
    checkEqual(s.recorder.collect(1000), std::vector<ButtonEvent>{}, "and nothing is clicked");

    s.main.typeInto("off_X", std::to_wstring(s.offset.x));
    checkEqual(shown(s.main.fieldText("off_X")), std::to_string(s.offset.x), "off_X is mended");
    s.recorder.bringToFront();
    s.recorder.clear();
    const std::vector<ButtonEvent> expected = clicksAt(redPixels(loaded, s.inRecorder));
    tap(VK_F10);
    waitForPresses(s.recorder, expected.size() / 2);
    checkEqual(s.recorder.collect(), expected,
               "the program goes on: with the offset mended, F10 draws again");
}

// The red pixels of whole rows, first to last, of a picture `columns` wide.
std::vector<ButtonEvent> rowClicks(int firstRow, int lastRow, int columns, POINT offset) {
    std::vector<POINT> points;
    for (int y = firstRow; y <= lastRow; ++y) {
        for (int x = 0; x < columns; ++x) {
            points.push_back({offset.x + x, offset.y + y});
        }
    }
    return clicksAt(points);
}

// Brings the recorder to the front, starts a run with F10 and waits until it has sent that many presses.
void startRun(Session& s, std::size_t presses) {
    s.recorder.bringToFront();
    s.recorder.clear();
    tap(VK_F10);
    waitForPresses(s.recorder, presses);
}

// After something stopped a run of a picture of red rows `columns` wide: the row it stopped at, which must
// be at least `atLeast`, with every row above it drawn whole. A key stops it at a row's start; the mouse
// stops it before its next click, also within a row (midRow), whose clicks before the stop then stand.
int stoppedRow(Session& s, int columns, int atLeast, const std::string& how, bool midRow = false) {
    const std::vector<ButtonEvent> drawn = s.recorder.collect(1000);
    const std::size_t presses = pressesIn(drawn);
    const int row = int(presses) / columns;
    check(row >= atLeast && row < runRows && (midRow || presses % std::size_t(columns) == 0),
          how + " (" + std::to_string(row) + ")");
    std::vector<ButtonEvent> expected = rowClicks(0, row - 1, columns, s.inRecorder);
    if (midRow) {
        const std::vector<ButtonEvent> stopped = rowClicks(row, row, columns, s.inRecorder);
        expected.insert(expected.end(), stopped.begin(),
                        stopped.begin() + std::ptrdiff_t(2 * (presses % std::size_t(columns))));
    }
    checkEqual(drawn, expected,
               midRow ? "every row above it was drawn whole, and the row it stopped in up to the stop"
                      : "every row above it was drawn whole");
    return row;
}

// F6: the rows from `row` to the last are drawn, whole.
void resumeDrawsTheRest(Session& s, int row, int columns, const std::string& what) {
    s.recorder.clear();
    tap(VK_F6);
    const std::vector<ButtonEvent> rest = rowClicks(row, runRows - 1, columns, s.inRecorder);
    waitForPresses(s.recorder, rest.size() / 2);
    checkEqual(s.recorder.collect(), rest, what);
}

// Loads, through the dialog, a picture of red rows `columns` wide (written first where `write`).
void loadRedRows(Session& s, const std::string& name, int columns, bool write = true) {
    const fs::path file = workFolder / name;
    if (write) {
        writeBmp(file, Rows(runRows, std::string(std::size_t(columns), 'R')));
    }
    check(s.main.loadThroughDialog(file), "a picture of " + std::to_string(runRows) + " red rows, " +
                                              std::to_string(columns) + " wide, is loaded");
}

// F7 while a run draws, F6 afterwards; returns the row the run stopped at.
int pauseAndResume(Session& s) {
    section("F7 pauses at a row, F6 resumes there");
    loadRedRows(s, "pause.bmp", 3);
    startRun(s, 4);
    tap(VK_F7); // while row 1 is drawn
    const int restore = stoppedRow(s, 3, 2, "the run stops at the start of a later row");
    resumeDrawsTheRest(s, restore, 3, "F6 draws the rows from there to the last");
    return restore;
}

void cancel(Session& s, int restore) {
    section("F9 cancels at a row");
    loadRedRows(s, "cancel.bmp", 2);
    startRun(s, 5);
    tap(VK_F9);
    stoppedRow(s, 2, 3, "the run ends at the start of a later row");
    // Cancelling leaves the remembered row alone: F6 resumes where the pause was.
    resumeDrawsTheRest(s, restore, 2, "afterwards F6 resumes from the row the pause remembered");
}

// Moves the X server's pointer as a hand on a mouse would, with xdotool: a few small steps a moment apart,
// from `to`; under Wine each step reaches the window under the pointer as that program's mouse. False where
// there is no xdotool (Windows itself).
bool moveTheRealMouse(POINT to) {
    std::wstring commandLine = L"xdotool";
    for (int step = 0; step < 4; ++step) {
        if (step > 0) {
            commandLine += L" sleep 0.03";
        }
        commandLine +=
            L" mousemove " + std::to_wstring(to.x + 3 * step) + L" " + std::to_wstring(to.y + 2 * step);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(L"Z:\\usr\\bin\\xdotool", commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &started)) {
        return false;
    }
    WaitForSingleObject(started.hProcess, 5000);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return true;
}

void mouseBrake(Session& s) {
    section("the mouse as a brake");
    loadRedRows(s, "pause.bmp", 3, false); // the pause's picture again
    startRun(s, 4);
    const std::size_t pressesBefore = s.recorder.pressesSent();
    if (!moveTheRealMouse(s.main.toScreen({400, 300}))) {
        std::printf("  (no xdotool to move the mouse with: the brake is not checked here)\n");
        s.recorder.collect(1000);
        return;
    }
    const std::string how = "the user's hand on the mouse (setting off after " +
                            std::to_string(pressesBefore) +
                            " presses) stops the run before its next click, in a later row, while the run's "
                            "own moves did not";
    const int restore = stoppedRow(s, 3, 2, how, true);
    resumeDrawsTheRest(s, restore, 3, "F6 draws the rows from there to the last");
}

void badPicture(Session& s) {
    section("a bad picture");
    writeFile(workFolder / "bad.bmp", "BM this is no bitmap, only a few words in a file named like one");
    check(s.main.loadThroughDialog(workFolder / "bad.bmp"), "the dialog takes the file");
    std::wstring caption;
    const std::optional<std::wstring> box = s.main.errorBoxText(&caption);
    check(boxMessage(box).find("'bad.bmp'") != std::string::npos,
          "the bad picture ends in the error box: " + boxMessage(box));
    checkEqual(ascii(caption), std::string("Murivo"), "captioned with the application title");
    checkEqual(s.main.waitForPicture(Rows(runRows, "RRR")), 0,
               "the program goes on, the picture before still loaded");
}

void drawOnScreen(Session& s) {
    section("Draw on screen");
    const Rows road{"..R.....", ".RRR..G.", "RRRRR.KK", "..R..RRR"};
    check(s.main.loadThroughDialog(workFolder / "road.bmp"), "the road picture is loaded again");
    s.main.waitForPicture(road);
    s.main.clickControl("btn_Screenpaint");
    int wrong = 0;
    pumpUntil(
        [&] {
            const HDC screen = GetDC(nullptr);
            wrong = 0;
            for (int y = 0; y < int(road.size()); ++y) {
                for (int x = 0; x < int(road[0].size()); ++x) {
                    wrong +=
                        GetPixel(screen, 100 + x, 100 + y) != colourOf(road[std::size_t(y)][std::size_t(x)]);
                }
            }
            ReleaseDC(nullptr, screen);
            return wrong == 0;
        },
        5000);
    checkEqual(wrong, 0,
               "the picture is painted on the screen with its top-left corner at (100, 100), "
               "read back with GetPixel from the screen's device context");
    saveShot(ScreenCapture::grabScreen(), L"draw-on-screen.bmp");
}

const RECT versionArea{288, 118, 288 + 160, 118 + 20}; // the About box's version value, client coordinates

// "About" twice: one About box. Its client area, captured.
std::optional<ScreenCapture> aboutBox(const Program& program, const MainWindow& main, bool checks) {
    main.clickControl("btn_About");
    const HWND about = program.waitForWindow([](HWND w) { return titleOf(w) == L"About"; }, 10000);
    if (checks) {
        section("the About box");
        check(about != nullptr, "About opens the About box");
    }
    if (about == nullptr) {
        return std::nullopt;
    }
    settle(500);
    if (checks) {
        checkEqual(sizeText(clientSize(about)), std::string("535 x 343"), "its client area is 535 x 343");
        main.clickControl("btn_About");
        settle(500);
        const std::vector<HWND> windows = program.windows();
        checkEqual(
            std::count_if(windows.begin(), windows.end(), [](HWND w) { return titleOf(w) == L"About"; }),
            std::ptrdiff_t(1), "clicking About again shows the same box, not a second one");
    }
    SetForegroundWindow(about);
    settle(300);
    const POINT origin = clientOrigin(about);
    const SIZE size = clientSize(about);
    ScreenCapture shot = ScreenCapture::grab(origin.x, origin.y, size.cx, size.cy);
    if (checks) {
        saveShot(ScreenCapture::grabScreen(), L"about.bmp");
    }
    tap(VK_ESCAPE);
    pumpUntil([&] { return !IsWindowVisible(about); }, 5000);
    return shot;
}

void exitProgram(Session& s, int traysBefore) {
    section("the end");
    PostMessageW(s.main.handle(), WM_CLOSE, 0, 0);
    checkEqual(s.program.waitForExit(15000), std::optional<DWORD>(0),
               "closing the main window ends the program");
    check(pumpUntil([&] { return dockedTrayIcons() == traysBefore; }, 10000), "and its tray icon is gone");
}

// How many processes of that executable name run.
int processesNamed(const wchar_t* name) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return -1;
    }
    int count = 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more != FALSE;
         more = Process32NextW(snapshot, &entry)) {
        count += _wcsicmp(entry.szExeFile, name) == 0 ? 1 : 0;
    }
    CloseHandle(snapshot);
    return count;
}

bool leftButtonDown() {
    return (GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0;
}

// Ended outright in the middle of a stroke: the guardian started beside the program lets the button up,
// and ends too.
void killedInAStroke(int traysBefore) {
    section("ended outright in the middle of a stroke: the button is let up");
    check(processesNamed(L"murivo-guardian.exe") == 0, "no guardian runs before the program");
    Program program(packageFolder / "murivo.exe");
    const HWND window = program.waitForWindow([](HWND w) { return titleOf(w) == L"Murivo"; }, 30000);
    check(window != nullptr, "murivo.exe starts again");
    if (window == nullptr) {
        return;
    }
    settle(500);
    checkEqual(processesNamed(L"murivo-guardian.exe"), 1, "murivo-guardian.exe runs beside it");
    const MainWindow main(program, window);
    writeBmp(workFolder / "wide.bmp", Rows(20, std::string(3000, 'R')));
    check(main.loadThroughDialog(workFolder / "wide.bmp"), "a picture of 20 red rows, 3000 wide, is loaded");
    main.click({control("pic_Image").rect.left + 2, control("pic_Image").rect.top});
    main.typeInto("off_X", L"10");
    main.typeInto("off_Y", L"10");
    chord(VK_CONTROL, VK_F10);
    check(pumpUntil(leftButtonDown, 15000), "Ctrl+F10: the button is held down in a stroke");
    settle(100);
    program.kill();
    check(pumpUntil([] { return !leftButtonDown(); }, 5000), "after TerminateProcess the button is up");
    check(pumpUntil([] { return processesNamed(L"murivo-guardian.exe") == 0; }, 5000),
          "and the guardian has ended");
    pumpUntil([&] { return dockedTrayIcons() == traysBefore; }, 3000); // an icon left behind goes at a move
}

// A copy of murivo.exe beside it whose VERSIONINFO carries another file version.
fs::path copyWithFileVersion(const std::array<WORD, 4>& version) {
    const fs::path original = packageFolder / "murivo.exe";
    std::ostringstream name;
    name << "murivo-" << version[0] << "." << version[1] << "." << version[2] << "." << version[3] << ".exe";
    const fs::path copy = packageFolder / name.str();
    fs::copy_file(original, copy, fs::copy_options::overwrite_existing);

    std::string data;
    WORD language = 0;
    if (const HMODULE image = LoadLibraryExW(original.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
        if (const HRSRC resource = FindResourceW(image, MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION)) {
            const auto* bytes = static_cast<const char*>(LockResource(LoadResource(image, resource)));
            data.assign(bytes, SizeofResource(image, resource));
        }
        EnumResourceLanguagesW(
            image, RT_VERSION, MAKEINTRESOURCEW(VS_VERSION_INFO),
            [](HMODULE, LPCWSTR, LPCWSTR, WORD found, LONG_PTR language) -> BOOL {
                *reinterpret_cast<WORD*>(language) = found;
                return FALSE;
            },
            reinterpret_cast<LONG_PTR>(&language));
        FreeLibrary(image);
    }
    const std::string signature("\xBD\x04\xEF\xFE", 4); // VS_FIXEDFILEINFO
    const std::size_t at = data.find(signature);
    if (at == std::string::npos) {
        throw std::runtime_error("murivo.exe has no VS_FIXEDFILEINFO");
    }
    const DWORD ms = DWORD(version[0]) << 16 | version[1];
    const DWORD ls = DWORD(version[2]) << 16 | version[3];
    data.replace(at + 8, 4, reinterpret_cast<const char*>(&ms), 4);
    data.replace(at + 12, 4, reinterpret_cast<const char*>(&ls), 4);
    const HANDLE update = BeginUpdateResourceW(copy.c_str(), FALSE);
    if (update == nullptr ||
        !UpdateResourceW(update, RT_VERSION, MAKEINTRESOURCEW(VS_VERSION_INFO), language, data.data(),
                         DWORD(data.size())) ||
        !EndUpdateResourceW(update, FALSE)) {
        throw std::runtime_error("cannot stamp another version into " + copy.string());
    }
    return copy;
}

// The text of the About box's version value. The box draws it in its own font, so the shapes of the
// characters are first learnt from About boxes of copies of the program stamped with other versions.
void aboutVersion(const ScreenCapture& shown) {
    section("the version the About box shows");
    std::map<char, Glyph> alphabet;
    bool learnt = true;
    for (const std::array<WORD, 4>& version :
         {std::array<WORD, 4>{0, 1, 2, 3}, std::array<WORD, 4>{4, 5, 6, 7},
          std::array<WORD, 4>{8, 9, 0, 0}}) {
        const fs::path copy = copyWithFileVersion(version);
        const std::string expected = std::to_string(version[0]) + "." + std::to_string(version[1]) + "." +
                                     std::to_string(version[2]) + "." + std::to_string(version[3]);
        std::optional<ScreenCapture> box;
        {
            Program program(copy);
            const HWND window = program.waitForWindow([](HWND w) { return titleOf(w) == L"Murivo"; }, 30000);
            if (window != nullptr) {
                settle(500);
                box = aboutBox(program, MainWindow(program, window), false);
                PostMessageW(window, WM_CLOSE, 0, 0);
                program.waitForExit(15000);
            }
        }
        const bool stamped = fixedFileVersion(copy.wstring()) == expected;
        fs::remove(copy);
        learnt = learnt && stamped;
        const std::vector<Glyph> glyphs =
            box ? glyphsIn(*box, versionArea, box->at(versionArea.left, versionArea.top))
                : std::vector<Glyph>{};
        if (glyphs.size() != expected.size()) {
            learnt = false;
            continue;
        }
        for (std::size_t i = 0; i < expected.size(); ++i) {
            alphabet.emplace(expected[i], glyphs[i]);
            learnt = learnt && alphabet.at(expected[i]) == glyphs[i];
        }
    }
    check(learnt && alphabet.size() == 11,
          "copies stamped 0.1.2.3, 4.5.6.7 and 8.9.0.0 show those versions, each character alike wherever it "
          "stands (" +
              std::to_string(alphabet.size()) + " characters learnt)");
    std::string read;
    for (const Glyph& glyph : glyphsIn(shown, versionArea, shown.at(versionArea.left, versionArea.top))) {
        char match = '?';
        for (const auto& [character, shape] : alphabet) {
            if (shape == glyph) {
                match = character;
            }
        }
        read += match;
    }
    checkEqual(read, std::string(MURIVO_FILE_VERSION),
               std::string("the About box shows the file version ") + MURIVO_FILE_VERSION +
                   " read from the executable's VERSIONINFO");
}

// ---- a scaled display ----

// The display's scale as Windows keeps it for the user, in dots per inch (96 = 100 %): read by each
// program as it starts.
void setLogPixels(DWORD dpi) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) == ERROR_SUCCESS) {
        RegSetValueExW(key, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof(dpi));
        RegCloseKey(key);
    }
}

// Every pixel unlike each of its eight neighbours: a picture drawn larger, or a pick one pixel off, shows.
Rows checkRows() {
    Rows rows;
    for (int y = 0; y < 16; ++y) {
        std::string row;
        for (int x = 0; x < 24; ++x) {
            row += "RGBK."[(x + 2 * y) % 5];
        }
        rows.push_back(row);
    }
    return rows;
}

// The main window's client area at 100 % and room for its frame, as the program takes it when it decides
// whether its windows fit the screen.
constexpr SIZE designed{761, 628};
constexpr SIZE frameRoom{8, 32};

void scaledDisplay(DWORD dpi) {
    const int percent = int(dpi * 100 / 96);
    const std::string heading =
        "the display at " + std::to_string(percent) + " % (LogPixels " + std::to_string(dpi) + ")";
    section(heading.c_str());
    const double desktop = dpi / 96.0;
    setLogPixels(dpi);
    Program program(packageFolder / "murivo.exe");
    const HWND window = program.waitForWindow([](HWND w) { return titleOf(w) == L"Murivo"; }, 30000);
    check(window != nullptr, "murivo.exe starts and maps its main window");
    if (window == nullptr) {
        setLogPixels(96);
        return;
    }
    settle(500);

    // The window at the desktop's scale, or at the largest quarter step below it at which it fits.
    const SIZE client = clientSize(window);
    const double scale = std::round(client.cx * 4.0 / designed.cx) / 4;
    MainWindow main(program, window, scale);
    checkEqual(sizeText(client), sizeText({main.pixels(designed.cx), main.pixels(designed.cy)}),
               "the main window's client area is 761 x 628 units of " + std::to_string(scale) +
                   " screen pixels");
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const auto fits = [&](double at) {
        return (designed.cx + frameRoom.cx) * at <= work.right - work.left &&
               (designed.cy + frameRoom.cy) * at <= work.bottom - work.top;
    };
    check(scale >= 1 && scale <= desktop && (scale == desktop || !fits(scale + 0.25)),
          "shown at " + std::to_string(int(scale * 100)) +
              " %: the desktop's scale, or the largest quarter step below "
              "it at which the window fits the free area " +
              text(work));
    RECT frame{};
    GetWindowRect(window, &frame);
    check(frame.left >= work.left && frame.top >= work.top && frame.right <= work.right &&
              frame.bottom <= work.bottom,
          "the whole window, its frame too, lies on the free area: " + text(frame));

    // The picture, loaded through the dialog: one picture pixel on each screen pixel.
    const Rows rows = checkRows();
    writeBmp(workFolder / "check.bmp", rows);
    main.click({300, 600}); // the focus to the window
    check(main.loadThroughDialog(workFolder / "check.bmp"),
          "a picture of 24 x 16 pixels is loaded through the dialog");
    checkEqual(main.waitForPicture(rows), 0,
               "it shows pixel for pixel from the area's corner, one picture pixel on each screen pixel");
    const ScreenCapture shot = main.capture();
    const POINT corner{main.pixels(control("pic_Image").rect.left),
                       main.pixels(control("pic_Image").rect.top)};
    const COLORREF background = shot.at(main.pixels(400), main.pixels(300));
    int beyond = 0;
    for (int y = 0; y <= 16; ++y) {
        beyond += shot.at(corner.x + 24, corner.y + y) != background;
    }
    for (int x = 0; x < 24; ++x) {
        beyond += shot.at(corner.x + x, corner.y + 16) != background;
    }
    checkEqual(beyond, 0,
               "and no larger: the column right of it and the row below it are the window's background");
    saveShot(shot, (L"scale-" + std::to_wstring(percent) + L".bmp").c_str());

    // A click picks the pixel under the pointer.
    std::vector<std::string> picked;
    std::vector<std::string> expected;
    for (const POINT pixel : {POINT{0, 0}, POINT{1, 0}, POINT{3, 2}, POINT{5, 3}, POINT{23, 15}}) {
        const POINT origin = main.origin();
        clickAt(origin.x + corner.x + pixel.x, origin.y + corner.y + pixel.y);
        settle(150);
        picked.push_back(shown(main.fieldText("Edit1")));
        expected.push_back(std::to_string(colourOf(rows[std::size_t(pixel.y)][std::size_t(pixel.x)])));
    }
    checkEqual(
        picked, expected,
        "clicks on pixels (0, 0), (1, 0), (3, 2), (5, 3) and (23, 15) put each one's colour into Edit1");

    // The run, the marks and Draw on screen, in screen pixels.
    ClickWitness recorder(10, 400, 230, 200);
    const POINT origin = recorder.clientOrigin();
    const POINT inRecorder{30, 40};
    const POINT offset{origin.x + inRecorder.x, origin.y + inRecorder.y};
    main.typeInto("Edit1", L"255");
    main.typeInto("off_X", std::to_wstring(offset.x));
    main.typeInto("off_Y", std::to_wstring(offset.y));
    check(recorder.bringToFront(), "the program to draw on comes to the front");
    recorder.clear();
    tap(VK_F10);
    const std::vector<ButtonEvent> clicks = clicksAt(redPixels(rows, inRecorder));
    waitForPresses(recorder, clicks.size() / 2);
    checkEqual(recorder.collect(), clicks,
               "F10: the recorder gets exactly the clicks of the red pixels at pixel + offset");

    chord(VK_CONTROL, VK_F7);
    const auto marked = [&] {
        const ScreenCapture screen = ScreenCapture::grab(offset.x - 1, offset.y - 1, 26, 18);
        for (int y = -1; y <= 16; ++y) {
            for (int x = -1; x <= 24; ++x) {
                const bool red =
                    x >= 0 && y >= 0 && x < 24 && y < 16 && rows[std::size_t(y)][std::size_t(x)] == 'R';
                if ((colourDistance(screen.at(x + 1, y + 1), RGB(255, 0, 0)) < 16) != red) {
                    return false;
                }
            }
        }
        return true;
    };
    check(pumpUntil(marked, 5000),
          "Ctrl+F7: the red pixels read back from the screen in red at pixel + offset, and only those");
    tap(VK_SHIFT); // a key takes them away
    settle(300);

    // Moved aside, as the user would drag it, when it lies over (100, 100): under Wine, the painting
    // cannot be read back where one of the program's windows lies (it can where none does).
    RECT placed{};
    GetWindowRect(window, &placed);
    if (placed.left < 100 + 24 && placed.top < 100 + 16) {
        SetWindowPos(window, nullptr, 130, placed.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        settle(500);
    }
    main.clickControl("btn_Screenpaint");
    int wrong = 0;
    pumpUntil(
        [&] {
            const ScreenCapture screen = ScreenCapture::grab(100, 100, 24, 16);
            wrong = 0;
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 24; ++x) {
                    wrong += screen.at(x, y) != colourOf(rows[std::size_t(y)][std::size_t(x)]);
                }
            }
            return wrong == 0;
        },
        5000);
    checkEqual(wrong, 0,
               "Draw on screen: the picture painted at its own size with its top-left corner at (100, 100)");

    PostMessageW(window, WM_CLOSE, 0, 0);
    checkEqual(program.waitForExit(15000), std::optional<DWORD>(0),
               "closing the main window ends the program");
    setLogPixels(96);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: test_murivo_program PACKAGE_FOLDER [SCREENSHOT_FOLDER]\n");
        return 2;
    }
    try {
        packageFolder = fs::absolute(argv[1]);
        if (argc > 2) {
            shotFolder = fs::absolute(argv[2]);
            fs::create_directories(shotFolder);
        }
        wchar_t self[MAX_PATH] = L"";
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        const fs::path fixtures = fs::path(self).parent_path() / "fixtures";
        workFolder = fs::temp_directory_path() / "murivo-program-test";
        fs::remove_all(workFolder);
        fs::create_directories(workFolder);

        package();
        const int traysBefore = dockedTrayIcons();
        std::optional<ScreenCapture> about;
        {
            Program program(packageFolder / "murivo.exe");
            const HWND window = startedMainWindow(program, traysBefore);
            // The program to draw on: left of the main window, clear of the screen painting at (100, 100).
            ClickWitness recorder(10, 400, 230, 200);
            const POINT origin = recorder.clientOrigin();
            Session s{
                program, MainWindow(program, window), recorder, {origin.x + 30, origin.y + 40}, {30, 40}};
            layout(s.main);
            typicalRoad(s);
            strokesAndLanding(s);
            checkAndRepair(s);
            cursorReadout(s);
            badOffset(s, {"..R.....", ".RRR..G.", "RRRRR.KK", "..R..RRR"});
            pictureFormats(s, fixtures);
            const int restore = pauseAndResume(s);
            cancel(s, restore);
            mouseBrake(s);
            badPicture(s);
            drawOnScreen(s);
            about = aboutBox(program, s.main, true);
            exitProgram(s, traysBefore);
        }
        if (about) {
            aboutVersion(*about);
        }
        killedInAStroke(traysBefore);
        for (const DWORD dpi : {120, 144, 192}) {
            scaledDisplay(dpi);
        }
    } catch (const std::exception& error) {
        check(false, std::string("no exception escapes: ") + error.what());
    }
    return finish();
}
