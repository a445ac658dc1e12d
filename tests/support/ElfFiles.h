#pragma once

// Small ELF files made byte by byte, to reach every kind of file the version reader may meet, and the
// version section of a real executable found the plain way, independently of the reader.

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

namespace murivo::test {

enum class ElfDamage {
    None,
    BadRecordMagic,
    OtherSectionName,
    NameOutsideNameTable,
    SectionOutsideFile,
    SectionTooSmall,
    SectionWithoutBits,
    TableOutsideFile,
    EntriesTooSmall,
    NameTableIndexTooLarge,
    ProductVersionUnterminated,
    NoSectionTable,
    BadClass,
    BadByteOrder,
};

struct ElfShape {
    bool is64 = true;
    bool bigEndian = false;
    bool extendedNumbering = false; // section count and name table index kept in section 0
    ElfDamage damage = ElfDamage::None;
    std::array<quint16, 4> numbers{2, 10, 0, 7}; // the file version the record holds
};

// An ELF file with a null section, the version section and the section name table; the record holds
// the shape's file version and the product version "2.10.0.7".
QByteArray makeElf(const ElfShape& shape);

// A little-endian number of the given width in bytes; 0 past the end.
quint64 littleEndian(const QByteArray& bytes, qsizetype at, int width);

// Where the version section's record and name lie in a 64-bit little-endian ELF file.
struct VersionSection {
    qsizetype recordOffset = 0;
    qsizetype nameOffset = 0;
};
std::optional<VersionSection> findVersionSection(const QByteArray& elf);

// A whole file's bytes (none when it cannot be read), and a file written anew with the bytes.
QByteArray readWhole(const QString& path);
bool writeWhole(const QString& path, const QByteArray& bytes);

} // namespace murivo::test
