#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace murivo::platform {

// A file opened for reading, but only when it is a regular file. Opening never waits (for the writer of
// a pipe, for a device), and a path that names anything else is refused before a byte is read from it.
class RegularFile {
public:
    // What the path names.
    enum class Kind {
        RegularFile,
        Folder,
        Pipe,    // a named pipe (FIFO) or a socket
        Device,  // /dev/zero, a terminal, the console
        Missing, // it could not be opened at all: error() says why
    };

    explicit RegularFile(const std::filesystem::path& path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    Kind kind() const { return m_kind; }
    // The system's words for the last failure (opening or reading).
    const std::string& error() const { return m_error; }
    // The size the file had when it was opened; a file still being written may grow beyond it.
    std::int64_t size() const { return m_size; }
    // Reads up to size bytes: how many were read, 0 at the end of the file, -1 when reading failed.
    std::int64_t read(char* into, std::int64_t size);

private:
    std::intptr_t m_handle = -1;
    Kind m_kind = Kind::Missing;
    std::int64_t m_size = 0;
    std::string m_error;
};

} // namespace murivo::platform
