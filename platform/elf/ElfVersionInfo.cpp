// Reads the version record out of an ELF executable: the ELF header gives the section header table,
// the section name string table gives the names, and the section ".murivo_version" holds the record.
// Every offset and size comes from the file and is checked against the file's length before use, so a
// damaged or foreign file only ever gives "no version".
#include "platform/VersionInfo.h"
#include "platform/elf/VersionRecord.h"

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace murivo::platform {

namespace {

using std::uint16_t;
using std::uint32_t;
using std::uint64_t;

constexpr unsigned char elfMagic[4] = {0x7f, 'E', 'L', 'F'};
constexpr unsigned char elfClass32 = 1;
constexpr unsigned char elfClass64 = 2;
constexpr unsigned char elfDataLittle = 1;
constexpr unsigned char elfDataBig = 2;
constexpr uint32_t sectionTypeNoBits = 8;
constexpr uint16_t sectionIndexExtended = 0xffff; // SHN_XINDEX
// Far more sections than any real executable has; keeps a lying header from making us read for ever.
constexpr uint64_t maxSections = 1u << 20;
constexpr std::size_t maxNameLength = sizeof(elf::versionSectionName) - 1;

// The file, read piece by piece at checked offsets.
class ElfFile {
public:
    explicit ElfFile(const std::string& path) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error)) {
            return;
        }
        const auto size = std::filesystem::file_size(path, error);
        if (error) {
            return;
        }
        m_stream.open(path, std::ios::binary);
        m_size = m_stream ? uint64_t(size) : 0;
    }

    bool open() const { return m_stream.is_open() && m_stream.good(); }
    uint64_t size() const { return m_size; }

    // The bytes [offset, offset + length) when they all lie inside the file.
    bool read(uint64_t offset, std::size_t length, void* into) {
        if (offset > m_size || length > m_size - offset) {
            return false;
        }
        m_stream.clear();
        m_stream.seekg(std::streamoff(offset));
        m_stream.read(static_cast<char*>(into), std::streamsize(length));
        return m_stream.good() && std::size_t(m_stream.gcount()) == length;
    }

private:
    std::ifstream m_stream;
    uint64_t m_size = 0;
};

// Numbers in the byte order the ELF header names.
class Decoder {
public:
    explicit Decoder(bool bigEndian)
        : m_big(bigEndian) {}

    uint64_t number(const unsigned char* bytes, std::size_t width) const {
        uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            const unsigned char byte = m_big ? bytes[i] : bytes[width - 1 - i];
            value = (value << 8) | byte;
        }
        return value;
    }
    uint16_t u16(const unsigned char* bytes) const { return uint16_t(number(bytes, 2)); }
    uint32_t u32(const unsigned char* bytes) const { return uint32_t(number(bytes, 4)); }

private:
    bool m_big;
};

// Where the fields of the ELF header and of a section header lie, for 32- and 64-bit files.
struct Layout {
    std::size_t headerSize;
    std::size_t addressWidth;
    std::size_t shoff, shentsize, shnum, shstrndx;
    std::size_t sectionHeaderSize;
    std::size_t shName, shType, shOffset, shSize, shLink;
};

constexpr Layout layout32{52, 4, 32, 46, 48, 50, 40, 0, 4, 16, 20, 24};
constexpr Layout layout64{64, 8, 40, 58, 60, 62, 64, 0, 4, 24, 32, 40};

struct Section {
    uint32_t name = 0;
    uint32_t type = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t link = 0;
};

class SectionTable {
public:
    SectionTable(ElfFile& file, const Layout& layout, const Decoder& decode)
        : m_file(file)
        , m_layout(layout)
        , m_decode(decode) {}

    // Reads what the ELF header says about the table; false when it does not fit the file.
    bool load(const unsigned char* header) {
        m_tableOffset = m_decode.number(header + m_layout.shoff, m_layout.addressWidth);
        m_entrySize = m_decode.u16(header + m_layout.shentsize);
        uint64_t count = m_decode.u16(header + m_layout.shnum);
        uint32_t names = m_decode.u16(header + m_layout.shstrndx);
        if (m_tableOffset == 0 || m_entrySize < m_layout.sectionHeaderSize) {
            return false;
        }
        // Files with very many sections keep the real count and name table index in section 0.
        if (count == 0 || names == sectionIndexExtended) {
            m_count = 1;
            Section first;
            if (!section(0, first)) {
                return false;
            }
            if (count == 0) {
                count = first.size;
            }
            if (names == sectionIndexExtended) {
                names = first.link;
            }
        }
        if (count == 0 || count > maxSections || names >= count || m_tableOffset > m_file.size() ||
            count * m_entrySize > m_file.size() - m_tableOffset) {
            return false;
        }
        m_count = count;
        return section(names, m_names) && m_names.type != sectionTypeNoBits;
    }

    uint64_t count() const { return m_count; }

    bool section(uint64_t index, Section& into) const {
        if (index >= m_count) {
            return false;
        }
        std::vector<unsigned char> bytes(m_layout.sectionHeaderSize);
        if (!m_file.read(m_tableOffset + index * m_entrySize, bytes.size(), bytes.data())) {
            return false;
        }
        const unsigned char* b = bytes.data();
        into.name = m_decode.u32(b + m_layout.shName);
        into.type = m_decode.u32(b + m_layout.shType);
        into.offset = m_decode.number(b + m_layout.shOffset, m_layout.addressWidth);
        into.size = m_decode.number(b + m_layout.shSize, m_layout.addressWidth);
        into.link = m_decode.u32(b + m_layout.shLink);
        return true;
    }

    // True when the section's name in the name table is exactly the given one.
    bool named(const Section& section, const char* wanted, std::size_t length) const {
        if (section.name >= m_names.size || length + 1 > m_names.size - section.name) {
            return false;
        }
        std::vector<char> name(length + 1);
        return m_file.read(m_names.offset + section.name, name.size(), name.data()) &&
               std::memcmp(name.data(), wanted, length) == 0 && name[length] == '\0';
    }

private:
    ElfFile& m_file;
    const Layout& m_layout;
    const Decoder& m_decode;
    uint64_t m_tableOffset = 0;
    uint64_t m_entrySize = 0;
    uint64_t m_count = 0;
    Section m_names;
};

std::optional<FileVersion> decodeRecord(const unsigned char* bytes, const Decoder& decode) {
    if (std::memcmp(bytes, elf::versionRecordMagic, sizeof(elf::versionRecordMagic)) != 0) {
        return std::nullopt;
    }
    FileVersion version;
    const unsigned char* numbers = bytes + offsetof(elf::VersionRecord, fileVersion);
    for (std::size_t i = 0; i < version.fileVersion.size(); ++i) {
        version.fileVersion[i] = decode.u16(numbers + 2 * i);
    }
    const char* text = reinterpret_cast<const char*>(bytes + offsetof(elf::VersionRecord, productVersion));
    const void* end = std::memchr(text, '\0', elf::productVersionCapacity);
    if (end == nullptr) {
        return std::nullopt; // not a record this build wrote
    }
    version.productVersion.assign(text, static_cast<const char*>(end));
    return version;
}

} // namespace

std::optional<FileVersion> readFileVersion(const std::string& executablePath) {
    try {
        ElfFile file(executablePath);
        if (!file.open()) {
            return std::nullopt;
        }
        unsigned char ident[16];
        if (!file.read(0, sizeof ident, ident) || std::memcmp(ident, elfMagic, sizeof elfMagic) != 0) {
            return std::nullopt;
        }
        if ((ident[4] != elfClass32 && ident[4] != elfClass64) ||
            (ident[5] != elfDataLittle && ident[5] != elfDataBig)) {
            return std::nullopt;
        }
        const Layout& layout = ident[4] == elfClass64 ? layout64 : layout32;
        const Decoder decode(ident[5] == elfDataBig);
        std::vector<unsigned char> header(layout.headerSize);
        if (!file.read(0, header.size(), header.data())) {
            return std::nullopt;
        }
        SectionTable sections(file, layout, decode);
        if (!sections.load(header.data())) {
            return std::nullopt;
        }
        for (uint64_t i = 1; i < sections.count(); ++i) {
            Section section;
            if (!sections.section(i, section)) {
                return std::nullopt;
            }
            if (!sections.named(section, elf::versionSectionName, maxNameLength)) {
                continue;
            }
            unsigned char record[sizeof(elf::VersionRecord)];
            if (section.type == sectionTypeNoBits || section.size < sizeof record ||
                !file.read(section.offset, sizeof record, record)) {
                return std::nullopt;
            }
            return decodeRecord(record, decode);
        }
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt; // out of memory or a stream failure: no version, as for any unreadable file
    }
}

} // namespace murivo::platform
