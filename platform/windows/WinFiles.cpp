/*
 * Opens a path, asks the open handle what it leads to, and keeps the handle only for a regular
 * file whose size is known. The constructor settles kind, size and error text; read() then takes
 * bytes from the handle, and the destructor closes it. A handle of -1 means there is nothing to
 * read or close.
 */
#include "platform/Files.h"

#include <windows.h>

#include <string>

namespace murivo::platform {

namespace {

// Gives the system's text for an error code in UTF-8, or "error 5" for a code 5 that has no text.
std::string messageOf(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message;
    if (length > 0 && text != nullptr) {
        // The first conversion only measures; the second fills the string.
        const int size =
            WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        message.assign(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
        if (size > 0) {
            WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), message.data(), size, nullptr,
                                nullptr);
        }
        // System messages end in a full stop and a line break: "Access is denied.\r\n" becomes
        // "Access is denied".
        while (!message.empty() &&
               (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
            message.pop_back();
        }
    }
    // FormatMessageW allocated the text; LocalFree accepts null when it did not.
    LocalFree(text);
    return message.empty() ? "error " + std::to_string(code) : message;
}

} // namespace

RegularFile::RegularFile(const std::filesystem::path& path) {
    // A folder opens only with backup semantics; with them it opens, and is then told apart like the rest.
    // Opening a named pipe connects to it without waiting; the console or NUL opens as a character device.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        m_error = messageOf(GetLastError());
        return;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    // The handle is asked, not the path, so the answer holds for the very object that would be
    // read.
    switch (GetFileType(handle)) {
    case FILE_TYPE_DISK:
        if (GetFileInformationByHandle(handle, &information) &&
            (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            m_kind = Kind::Folder;
        } else {
            m_kind = Kind::RegularFile;
        }
        break;
    case FILE_TYPE_PIPE:
        m_kind = Kind::Pipe;
        break;
    default:
        m_kind = Kind::Device;
        break;
    }
    LARGE_INTEGER size{};
    // The size is asked for regular files alone. If that fails, the file counts as Missing, with
    // the reason; folders, pipes and devices keep their kind and get no error text. The error is
    // read before CloseHandle can change it.
    if (m_kind != Kind::RegularFile || !GetFileSizeEx(handle, &size)) {
        if (m_kind == Kind::RegularFile) {
            m_kind = Kind::Missing;
            m_error = messageOf(GetLastError());
        }
        CloseHandle(handle); // not a byte read from it
        return;
    }
    m_handle = reinterpret_cast<std::intptr_t>(handle);
    m_size = size.QuadPart;
}

RegularFile::~RegularFile() {
    if (m_handle != -1) {
        CloseHandle(reinterpret_cast<HANDLE>(m_handle));
    }
}

std::int64_t RegularFile::read(char* into, std::int64_t size) {
    if (m_handle == -1) {
        return -1;
    }
    DWORD count = 0;
    // ReadFile counts in a DWORD, so one call asks for at most 1 GiB (0x40000000); a caller that
    // wants 3 GiB has to call repeatedly.
    const DWORD asked = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    if (!ReadFile(reinterpret_cast<HANDLE>(m_handle), into, asked, &count, nullptr)) {
        m_error = messageOf(GetLastError());
        return -1;
    }
    // 0 means the end of the file, as against -1 for a failure.
    return count;
}

} // namespace murivo::platform
