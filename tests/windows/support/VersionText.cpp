/*
 * Loads a file's whole version resource into a byte buffer and picks single values out of it.
 * VerQueryValueW returns pointers into that buffer, so it must live until the value is copied into
 * the result. An empty buffer or a failed query becomes nullopt.
 */
#include "tests/windows/support/VersionText.h"

#include <windows.h>

#include <cstddef>
#include <cwchar>
#include <vector>

namespace murivo::wintest {

namespace {

std::vector<std::byte> versionData(const std::wstring& file) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    std::vector<std::byte> data(size);
    if (size == 0 || !GetFileVersionInfoW(file.c_str(), 0, size, data.data())) {
        data.clear();
    }
    return data;
}

} // namespace

std::optional<std::wstring> versionString(const std::wstring& file, const std::wstring& name) {
    std::vector<std::byte> data = versionData(file);
    void* block = nullptr;
    UINT length = 0;
    // One translation entry is two WORDs, hence at least 4 bytes.
    if (data.empty() || !VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", &block, &length) ||
        length < 4) {
        return std::nullopt;
    }
    const auto* translation = static_cast<const WORD*>(block);
    wchar_t path[128];
    // The pair in hex names the string table: 0x0409 and 0x04b0 give 040904b0.
    std::swprintf(path, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation[0], translation[1],
                  name.c_str());
    if (!VerQueryValueW(data.data(), path, &block, &length)) {
        return std::nullopt;
    }
    const auto* text = static_cast<const wchar_t*>(block);
    // The length counts the terminating null, which is dropped; a length of 0 would wrap around if
    // reduced.
    return std::wstring(text, length > 0 ? length - 1 : 0);
}

std::optional<std::string> fixedFileVersion(const std::wstring& file) {
    std::vector<std::byte> data = versionData(file);
    void* block = nullptr;
    UINT length = 0;
    if (data.empty() || !VerQueryValueW(data.data(), L"\\", &block, &length) ||
        length < sizeof(VS_FIXEDFILEINFO)) {
        return std::nullopt;
    }
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(block);
    // Each DWORD packs two numbers, high word first: 0x00010002 gives "1.2".
    return std::to_string(HIWORD(info->dwFileVersionMS)) + "." +
           std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(info->dwFileVersionLS)) + "." +
           std::to_string(LOWORD(info->dwFileVersionLS));
}

} // namespace murivo::wintest
