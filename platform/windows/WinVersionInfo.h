#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace murivo::platform::windows {

// The dotted file version ("1.0.1.60") from the VERSIONINFO resource of an executable or DLL, read with
// GetFileVersionInfoSizeW, GetFileVersionInfoW and VerQueryValueW; nothing when the file carries none.
std::optional<std::string> readFileVersion(const std::filesystem::path& file);

// The full path of the running executable.
std::filesystem::path runningExecutable();

} // namespace murivo::platform::windows
