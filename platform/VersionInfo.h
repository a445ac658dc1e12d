#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace murivo::platform {

// The version data stamped into an executable when it was built.
struct FileVersion {
    // The file version as four 16-bit numbers: major, minor, build, revision.
    std::array<std::uint16_t, 4> fileVersion{};
    // The product version as text, for example "1.0.0.0".
    std::string productVersion;
    friend bool operator==(const FileVersion&, const FileVersion&) = default;
};

// Reads the version data from the executable file at the given path (the file itself, not the running
// image). Nothing when the file cannot be read, is not an executable of this system, or carries no
// version data. Never throws for a bad file.
std::optional<FileVersion> readFileVersion(const std::string& executablePath);

} // namespace murivo::platform
