#pragma once

#include <cstdint>

// The version record the build places into every stamped executable on ELF systems: one object of
// this layout in its own section, read back from the file by readFileVersion(). The numbers are
// stored in the byte order of the executable's own ELF header.
namespace murivo::platform::elf {

// The name of the section that holds the record.
inline constexpr char versionSectionName[] = ".murivo_version";

// The first bytes of the record; the last digit counts layout changes.
inline constexpr char versionRecordMagic[16] = "MURIVO-FILEVER1";

inline constexpr int productVersionCapacity = 40; // with the terminating zero

struct VersionRecord {
    char magic[16];
    std::uint16_t fileVersion[4]; // major, minor, build, revision
    char productVersion[productVersionCapacity];
};
static_assert(sizeof(VersionRecord) == 64, "the record has no padding");

} // namespace murivo::platform::elf
