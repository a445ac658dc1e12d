#pragma once

#include <optional>
#include <string>

// The version resource of a file, read directly with the system's version API.
namespace murivo::wintest {

// A text entry of the first translation ("ProductVersion", "FileVersion", ...); nothing when missing.
std::optional<std::wstring> versionString(const std::wstring& file, const std::wstring& name);

// The four numbers of the fixed file version, dotted ("1.0.1.60"); nothing when the file has none.
std::optional<std::string> fixedFileVersion(const std::wstring& file);

} // namespace murivo::wintest
