/*
 * Reads version numbers and the product version text from a file's version resource, and finds the
 * path of the running program. The whole resource is loaded into one buffer, and each query
 * returns a pointer into it, so the buffer has to outlive all the lookups. A missing or malformed
 * fixed block gives no version at all, while a missing text only leaves productVersion as it was
 * constructed.
 */
#include "platform/windows/WinVersionInfo.h"

#include "platform/VersionInfo.h"

#include <windows.h>

#include <vector>

namespace murivo::platform {

namespace {

// The version block of a file, or nothing when it carries none.
std::vector<std::byte> versionBlock(const std::filesystem::path& file) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    std::vector<std::byte> data(size);
    if (size == 0 || !GetFileVersionInfoW(file.c_str(), 0, size, data.data())) {
        return {};
    }
    return data;
}

std::filesystem::path fromUtf8(const std::string& text) {
    // The first call only measures and the second converts; with an explicit length, no terminator
    // is counted or written. Empty text measures 0 and gives an empty path.
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) {
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    }
    return std::filesystem::path(wide);
}

std::string toUtf8(const wchar_t* text, std::size_t length) {
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), narrow.data(), size, nullptr,
                            nullptr);
    }
    return narrow;
}

} // namespace

std::optional<FileVersion> readFileVersion(const std::string& executablePath) {
    std::vector<std::byte> data = versionBlock(fromUtf8(executablePath));
    void* block = nullptr;
    UINT length = 0;
    if (data.empty() || !VerQueryValueW(data.data(), L"\\", &block, &length) || block == nullptr ||
        length < sizeof(VS_FIXEDFILEINFO)) {
        return std::nullopt;
    }
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(block);
    // The signature that marks a genuine VS_FIXEDFILEINFO.
    if (fixed->dwSignature != 0xFEEF04BD) {
        return std::nullopt;
    }
    FileVersion version;
    // Each 32-bit half packs two numbers: an MS value of 0x00020005 gives 2 and 5.
    version.fileVersion = {HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                           HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS)};
    // The product version text of the first language the file lists.
    struct Translation {
        WORD language;
        WORD codePage;
    };
    void* translations = nullptr;
    if (VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", &translations, &length) &&
        translations != nullptr && length >= sizeof(Translation)) {
        const auto* first = static_cast<const Translation*>(translations);
        wchar_t key[64];
        // Language 0x0409 with code page 0x04b0 gives the block name 040904b0. The key is then 39
        // characters, well within the 64.
        swprintf(key, 64, L"\\StringFileInfo\\%04x%04x\\ProductVersion", first->language, first->codePage);
        void* text = nullptr;
        if (VerQueryValueW(data.data(), key, &text, &length) && text != nullptr && length > 0) {
            const auto* chars = static_cast<const wchar_t*>(text);
            // The text ends at its terminator or at the reported length, whichever comes first, so
            // a missing terminator cannot lead past the value.
            version.productVersion = toUtf8(chars, wcsnlen(chars, length));
        }
    }
    return version;
}

} // namespace murivo::platform

namespace murivo::platform::windows {

std::filesystem::path runningExecutable() {
    std::vector<wchar_t> buffer(MAX_PATH);
    // Doubling from 260 reaches 33280, enough for the longest path, before the next size, 66560,
    // ends the loop.
    while (buffer.size() <= 65536) { // paths on Windows are at most 32767 characters long
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return {};
        }
        // A truncated path reports the full buffer size, so only a smaller length means it fitted.
        if (length < buffer.size()) {
            return std::filesystem::path(std::wstring(buffer.data(), length));
        }
        buffer.resize(buffer.size() * 2); // the path was cut short
    }
    return {};
}

} // namespace murivo::platform::windows
