#pragma once

#include <filesystem>

namespace murivo::platform::windows {

// readFileVersion() (platform/VersionInfo.h) reads the VERSIONINFO resource of an executable or DLL with
// GetFileVersionInfoSizeW, GetFileVersionInfoW and VerQueryValueW.

// The full path of the running executable.
std::filesystem::path runningExecutable();

} // namespace murivo::platform::windows
