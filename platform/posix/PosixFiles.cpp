/*
 * Opens a path for reading and finds out what it is from the open descriptor, not from the path,
 * so the answer holds for the very file that is read. Only a regular file keeps its descriptor,
 * which read() uses and the destructor closes.
 */
#include "platform/Files.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace murivo::platform {

namespace {

RegularFile::Kind kindOf(mode_t mode) {
    if (S_ISREG(mode)) {
        return RegularFile::Kind::RegularFile;
    }
    if (S_ISDIR(mode)) {
        return RegularFile::Kind::Folder;
    }
    if (S_ISFIFO(mode) || S_ISSOCK(mode)) {
        return RegularFile::Kind::Pipe;
    }
    return RegularFile::Kind::Device;
}

} // namespace

RegularFile::RegularFile(const std::filesystem::path& path) {
    // O_NONBLOCK: opening a pipe that nobody writes to would otherwise wait for a writer forever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        m_error = std::strerror(errno);
        return;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        // The error text is taken before close(), which may overwrite errno.
        m_error = std::strerror(errno);
        ::close(fd);
        return;
    }
    m_kind = kindOf(status.st_mode);
    if (m_kind != Kind::RegularFile) {
        ::close(fd); // not a byte read from it
        return;
    }
    m_handle = fd;
    // The size as it was at opening; a file still being written can yield more or less.
    m_size = status.st_size;
}

RegularFile::~RegularFile() {
    if (m_handle >= 0) {
        ::close(static_cast<int>(m_handle));
    }
}

std::int64_t RegularFile::read(char* into, std::int64_t size) {
    if (m_handle < 0) {
        return -1;
    }
    // A signal can interrupt a read before any byte arrives (EINTR), so that case tries again.
    // Fewer bytes than asked for is a normal result, and 0 means the end of the file.
    for (;;) {
        const ssize_t count = ::read(static_cast<int>(m_handle), into, static_cast<std::size_t>(size));
        if (count >= 0) {
            return count;
        }
        if (errno != EINTR) {
            m_error = std::strerror(errno);
            return -1;
        }
    }
}

} // namespace murivo::platform
