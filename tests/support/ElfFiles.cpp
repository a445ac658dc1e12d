/*
 * Builds tiny ELF images in memory and looks up a version section in real ones. makeElf lays out
 * header, name table, 64-byte record and section table in that order, then writes the fields
 * through put in the chosen byte order and width; each damage value alters one detail and leaves
 * the rest well formed. findVersionSection goes the other way through littleEndian, whose zero for
 * reads outside the data keeps a broken offset from reading past the end.
 */
#include "tests/support/ElfFiles.h"

#include <QFile>

namespace murivo::test {

namespace {

// Writes in place, so the buffer must already reach offset + width. 0x0102 in two bytes becomes 01
// 02 when big-endian and 02 01 otherwise.
void put(QByteArray& bytes, qsizetype offset, quint64 value, int width, bool bigEndian) {
    for (int i = 0; i < width; ++i) {
        const int shift = 8 * (bigEndian ? width - 1 - i : i);
        bytes[offset + i] = char((value >> shift) & 0xff);
    }
}

} // namespace

QByteArray makeElf(const ElfShape& shape) {
    const bool big = shape.bigEndian;
    const int word = shape.is64 ? 8 : 4;
    const int headerSize = shape.is64 ? 64 : 52;
    const int entrySize = shape.is64 ? 64 : 40;
    // Both names have 15 characters, so the wrong one moves no offset.
    const QByteArray sectionName = shape.damage == ElfDamage::OtherSectionName
                                       ? QByteArray(".murivo_versioz")
                                       : QByteArray(".murivo_version");
    // The leading zero byte makes index 0 the empty name. The section name then starts at 1 and
    // ".shstrtab" at 1 + 15 + 1 = 17; the table has 27 bytes.
    const QByteArray names = QByteArray(1, '\0') + sectionName + '\0' + ".shstrtab" + '\0';

    // Record layout: magic from 0, four 16-bit numbers from 16, product version text from 24 to
    // the end at 64. Text of 40 characters fills that last field and leaves no terminating zero.
    QByteArray record(64, '\0');
    const QByteArray magic = shape.damage == ElfDamage::BadRecordMagic ? QByteArray("MURIVO-FILEVER2")
                                                                       : QByteArray("MURIVO-FILEVER1");
    record.replace(0, magic.size(), magic);
    for (int i = 0; i < 4; ++i) {
        put(record, 16 + 2 * i, shape.numbers[size_t(i)], 2, big);
    }
    const QByteArray product =
        shape.damage == ElfDamage::ProductVersionUnterminated ? QByteArray(40, 'x') : QByteArray("2.10.0.7");
    record.replace(24, product.size(), product);

    const int namesOffset = headerSize;
    // Rounds up to a multiple of 16. For 64 bits, 64 + 27 = 91 gives 96, so the table starts at
    // 160 and the file has 352 bytes.
    const int recordOffset = (namesOffset + int(names.size()) + 15) / 16 * 16;
    const int tableOffset = recordOffset + int(record.size());
    QByteArray file(tableOffset + 3 * entrySize, '\0');
    file.replace(namesOffset, names.size(), names);
    file.replace(recordOffset, record.size(), record);

    // ELF header.
    file.replace(0, 4,
                 QByteArray("\x7f"
                            "ELF"));
    file[4] = char(shape.damage == ElfDamage::BadClass ? 3 : (shape.is64 ? 2 : 1));
    file[5] = char(shape.damage == ElfDamage::BadByteOrder ? 0 : (big ? 2 : 1));
    file[6] = 1;
    put(file, 16, 2, 2, big);  // executable
    put(file, 18, 62, 2, big); // machine: any
    put(file, 20, 1, 4, big);
    const int shoff = shape.is64 ? 40 : 32;
    const int fieldsAfter = shape.is64 ? 52 : 40; // e_ehsize, e_phentsize, e_phnum, e_shentsize, ...
    // Damage here changes the offset the header states; the table itself is still written at
    // tableOffset.
    quint64 table = tableOffset;
    if (shape.damage == ElfDamage::TableOutsideFile) {
        table = quint64(file.size()) + 100;
    } else if (shape.damage == ElfDamage::NoSectionTable) {
        table = 0;
    }
    put(file, shoff, table, word, big);
    put(file, fieldsAfter, quint64(headerSize), 2, big);
    put(file, fieldsAfter + 6,
        shape.damage == ElfDamage::EntriesTooSmall ? quint64(entrySize - 8) : entrySize, 2, big);
    const quint64 count = 3;
    const quint64 namesIndex = shape.damage == ElfDamage::NameTableIndexTooLarge ? 7 : 2;
    // With extended numbering the header holds 0 and 0xffff, which send a reader to the size and
    // link fields of section 0.
    put(file, fieldsAfter + 8, shape.extendedNumbering ? 0 : count, 2, big);
    put(file, fieldsAfter + 10, shape.extendedNumbering ? 0xffff : namesIndex, 2, big);

    // Section headers: name, type, flags, address, offset, size, link.
    auto section = [&](int index, quint32 name, quint32 type, quint64 offset, quint64 size, quint32 link) {
        // Steps by the true entry size even when the header states a smaller one. Fields not
        // written here stay zero from the file's initial fill.
        const int at = tableOffset + index * entrySize;
        put(file, at + 0, name, 4, big);
        put(file, at + 4, type, 4, big);
        put(file, at + (shape.is64 ? 24 : 16), offset, word, big);
        put(file, at + (shape.is64 ? 32 : 20), size, word, big);
        put(file, at + (shape.is64 ? 40 : 24), link, 4, big);
    };
    if (shape.extendedNumbering) {
        section(0, 0, 0, 0, count, quint32(namesIndex));
    }
    quint32 name = 1;
    quint64 offset = recordOffset;
    quint64 size = record.size();
    quint32 type = 1; // PROGBITS
    switch (shape.damage) {
    case ElfDamage::NameOutsideNameTable:
        name = quint32(names.size()) + 3;
        break;
    case ElfDamage::SectionOutsideFile:
        // Ten bytes before the end, so the 64-byte record runs past it.
        offset = quint64(file.size()) - 10;
        break;
    case ElfDamage::SectionTooSmall:
        size = 40;
        break;
    case ElfDamage::SectionWithoutBits:
        type = 8; // NOBITS
        break;
    default:
        break;
    }
    section(1, name, type, offset, size, 0);
    section(2, quint32(1 + sectionName.size() + 1), 3, namesOffset, quint64(names.size()), 0);
    return file;
}

quint64 littleEndian(const QByteArray& bytes, qsizetype at, int width) {
    if (at < 0 || at + width > bytes.size()) {
        return 0;
    }
    quint64 value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | quint8(bytes.at(at + i));
    }
    return value;
}

std::optional<VersionSection> findVersionSection(const QByteArray& elf) {
    const auto u16 = [&](qsizetype at) { return qsizetype(littleEndian(elf, at, 2)); };
    const auto u32 = [&](qsizetype at) { return qsizetype(littleEndian(elf, at, 4)); };
    const auto u64 = [&](qsizetype at) { return qsizetype(littleEndian(elf, at, 8)); };
    // Bytes 4 and 5 must say 64-bit and little-endian. The 64-byte minimum covers the whole
    // header, so the fixed offsets below lie inside the data.
    if (elf.size() < 64 || !elf.startsWith("\x7f"
                                           "ELF\x02\x01")) {
        return std::nullopt;
    }
    const qsizetype table = u64(40);
    const qsizetype entry = u16(58);
    const qsizetype count = u16(60);
    // Field 62 is the index of the name table's section; 24 bytes into its entry is that section's
    // file offset.
    const qsizetype names = u64(table + u16(62) * entry + 24);
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype header = table + i * entry;
        const qsizetype name = names + u32(header);
        // Comparing 16 bytes takes in the terminating zero, so a longer name with the same
        // beginning does not match.
        if (elf.mid(name, 16) == QByteArray(".murivo_version") + '\0') {
            return VersionSection{u64(header + 24), name};
        }
    }
    return std::nullopt;
}

QByteArray readWhole(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeWhole(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace murivo::test
