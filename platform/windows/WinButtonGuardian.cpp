// The guardian on Windows: murivo-guardian.exe beside the program, started with it and handed two
// inherited handles: a shared word that says whether the button is held, and the program's own process.
// It waits on the process; when the program has ended, however it ended, and the word says held while
// the system has the left button down, it sends the button up (platform/windows/murivo_guardian.cpp).
#include "platform/ButtonGuardian.h"

#include <windows.h>

#include <string>

namespace murivo::platform {

namespace {

class WinButtonGuardian final : public ButtonGuardian {
public:
    WinButtonGuardian(HANDLE mapping, volatile LONG* held, HANDLE guardian)
        : m_mapping(mapping)
        , m_held(held)
        , m_guardian(guardian) {}
    // The guardian goes on until this process has ended: then it finds nothing held and ends too.
    ~WinButtonGuardian() override {
        InterlockedExchange(m_held, 0);
        UnmapViewOfFile(const_cast<LONG*>(m_held));
        CloseHandle(m_mapping);
        CloseHandle(m_guardian);
    }
    WinButtonGuardian(const WinButtonGuardian&) = delete;
    WinButtonGuardian& operator=(const WinButtonGuardian&) = delete;

    void holding(bool held) override { InterlockedExchange(m_held, held ? 1 : 0); }

private:
    HANDLE m_mapping;
    volatile LONG* m_held;
    HANDLE m_guardian;
};

std::wstring guardianPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t folder = path.find_last_of(L"\\/");
    return path.substr(0, folder == std::wstring::npos ? 0 : folder + 1) + L"murivo-guardian.exe";
}

} // namespace

std::unique_ptr<ButtonGuardian> startButtonGuardian() {
    const std::wstring path = guardianPath();
    if (path.empty() || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        return nullptr;
    }
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE mapping =
        CreateFileMappingW(INVALID_HANDLE_VALUE, &inherited, PAGE_READWRITE, 0, sizeof(LONG), nullptr);
    if (mapping == nullptr) {
        return nullptr;
    }
    auto* held = static_cast<volatile LONG*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(LONG)));
    HANDLE self = nullptr;
    if (held == nullptr || !DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(),
                                            &self, SYNCHRONIZE, TRUE, 0)) {
        if (held != nullptr) {
            UnmapViewOfFile(const_cast<LONG*>(held));
        }
        CloseHandle(mapping);
        return nullptr;
    }
    *held = 0;
    std::wstring command = L"\"" + path + L"\" " +
                           std::to_wstring(reinterpret_cast<std::uintptr_t>(mapping)) + L" " +
                           std::to_wstring(reinterpret_cast<std::uintptr_t>(self));
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started{};
    const BOOL ok = CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                   nullptr, nullptr, &startup, &started);
    CloseHandle(self); // the guardian has its own copy
    if (!ok) {
        UnmapViewOfFile(const_cast<LONG*>(held));
        CloseHandle(mapping);
        return nullptr;
    }
    CloseHandle(started.hThread);
    return std::make_unique<WinButtonGuardian>(mapping, held, started.hProcess);
}

} // namespace murivo::platform
