// The JPEG decoder reads a scan whose coded data ends too soon as if the rest were zeros, and a file whose
// scans stop before every coefficient is coded as if the missing ones were zeros: either way the picture
// comes out with grey filler, and no error. So the coded data is followed here first, code by code, as
// the decoder will follow it (sequential and progressive Huffman coding, with restart intervals), counting
// the MCUs each scan holds and the precision each coefficient reaches.
#include "picture/JpegScans.h"

#include "failure/Failure.h"
#include "picture/limits/PictureLimits.h"

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <vector>

namespace murivo {

namespace {

[[noreturn]] void refuse(const QString& fileName, const QString& what) {
    throw Failure(QStringLiteral("Cannot read '%1': %2").arg(QFileInfo(fileName).fileName(), what));
}

[[noreturn]] void damaged(const QString& fileName) {
    refuse(fileName, QStringLiteral("its JPEG picture data is damaged"));
}

[[noreturn]] void incomplete(const QString& fileName) {
    refuse(fileName,
           QStringLiteral("the file is cut short (its JPEG scans end before the picture is whole)"));
}

// Markers that stand alone, without a length.
bool standalone(quint8 marker) {
    return (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01;
}

// A Huffman table as the decoder builds it from the counts of codes of each length: canonical codes, the
// short ones looked up at once.
struct HuffmanTable {
    enum class State { Undefined, Bad, Ready };
    State state = State::Undefined;
    std::array<qint32, 18> maxCode{}; // the largest code of each length, -1 when there is none
    std::array<qint32, 17> valueOffset{};
    std::array<quint8, 256> values{};
    std::array<quint16, 256> fast{}; // by the next 8 bits: (length << 8) | value for codes of up to 8 bits
};

// As the decoder does, refuses a table with more codes of a length than fit (the all-ones code included).
void buildTable(const quint8* counts, const quint8* values, int total, HuffmanTable& table) {
    table = HuffmanTable{};
    table.state = HuffmanTable::State::Bad;
    std::copy(values, values + total, table.values.begin());
    int longest = 0;
    for (int length = 1; length <= 16; ++length) {
        if (counts[length - 1] > 0) {
            longest = length;
        }
    }
    qint32 code = 0;
    int index = 0;
    for (int length = 1; length <= 16; ++length) {
        table.valueOffset[length] = index - code;
        const int count = counts[length - 1];
        for (int i = 0; i < count; ++i) {
            if (code >= (1 << length)) {
                return;
            }
            if (length <= 8) {
                for (int rest = 0; rest < (1 << (8 - length)); ++rest) {
                    table.fast[std::size_t((code << (8 - length)) | rest)] =
                        quint16((length << 8) | table.values[std::size_t(index)]);
                }
            }
            ++code;
            ++index;
        }
        if (length <= longest && code >= (1 << length)) {
            return;
        }
        table.maxCode[length] = count > 0 ? code - 1 : -1;
        code <<= 1;
    }
    table.maxCode[17] = 0x7FFFFFFF;
    table.state = HuffmanTable::State::Ready;
}

// The bits of a scan's coded data, as the decoder takes them: stuffed bytes (0xFF 0x00) are one 0xFF,
// and a marker ends the data; past it, zeros, which the walk counts as running short.
class Bits {
public:
    Bits(const QByteArray& data, qint64 at)
        : m_data(reinterpret_cast<const quint8*>(data.constData()))
        , m_size(data.size())
        , m_at(at) {}

    quint32 peek(int count) {
        if (m_count < count) {
            fill();
        }
        return quint32(m_bits >> (m_count - count)) & ((1u << count) - 1);
    }
    void skip(int count) {
        if (m_count < count) {
            fill();
        }
        if (count > m_count - m_padding) {
            m_short = true;
        }
        m_count -= count;
        m_padding = std::min(m_padding, m_count);
    }
    quint32 take(int count) {
        const quint32 value = count == 0 ? 0 : peek(count);
        skip(count);
        return value;
    }
    // Some bits were taken from beyond the end of the coded data.
    bool ranShort() const { return m_short; }

    // Where the marker after the coded data starts (at its first 0xFF), or the end of the file.
    qint64 markerAt() {
        if (m_marker < 0) {
            qint64 at = m_at;
            while (at + 1 < m_size &&
                   !(m_data[at] == 0xFF && m_data[at + 1] != 0x00 && m_data[at + 1] != 0xFF)) {
                ++at;
            }
            m_marker = at + 1 < m_size ? at : m_size;
        }
        return m_marker;
    }
    // Goes on after a restart marker RSTn with the expected n; false when the next marker is another one.
    bool restart(int expected) {
        qint64 at = markerAt();
        while (at < m_size && m_data[at] == 0xFF) {
            ++at;
        }
        if (at >= m_size || m_data[at] != 0xD0 + expected) {
            return false;
        }
        m_at = at + 1;
        m_bits = 0;
        m_count = 0;
        m_padding = 0;
        m_marker = -1;
        return true;
    }

private:
    void fill() {
        while (m_count <= 56) {
            quint8 byte = 0;
            if (m_marker < 0) {
                if (m_at >= m_size) {
                    m_marker = m_size;
                } else if (m_data[m_at] != 0xFF) {
                    byte = m_data[m_at++];
                } else {
                    qint64 next = m_at + 1;
                    while (next < m_size && m_data[next] == 0xFF) {
                        ++next;
                    }
                    if (next < m_size && m_data[next] == 0x00) {
                        byte = 0xFF;
                        m_at = next + 1;
                    } else {
                        m_marker = m_at;
                    }
                }
            }
            if (m_marker >= 0) {
                m_padding += 8;
            }
            m_bits = (m_bits << 8) | byte;
            m_count += 8;
        }
    }

    const quint8* m_data;
    qint64 m_size;
    qint64 m_at;
    qint64 m_marker = -1;
    quint64 m_bits = 0;
    int m_count = 0;   // bits held
    int m_padding = 0; // of which zeros from beyond the marker
    bool m_short = false;
};

struct Component {
    int id = 0;
    int h = 1;
    int v = 1;
    qint64 blocksWide = 0;
    qint64 blocksHigh = 0;
    int dcTable = 0;
    int acTable = 0;
    // For each coefficient (in zigzag order), the lowest bit coded so far; -1 while it is not coded at all.
    std::array<int, 64> precision{};
    // For each block, the coefficients already known not to be zero (progressive refinement needs them).
    std::vector<quint64> nonzero;
};

class JpegWalk {
public:
    JpegWalk(const QByteArray& data, const QString& fileName)
        : m_data(data)
        , m_fileName(fileName) {}

    void run();

private:
    quint8 byteAt(qint64 at) const { return quint8(m_data[qsizetype(at)]); }
    int u16At(qint64 at) const { return (int(byteAt(at)) << 8) | byteAt(at + 1); }

    void readFrame(quint8 marker, qint64 at, qint64 length);
    void readTables(qint64 at, qint64 length);
    // Follows the coded data of one scan from at; gives back where the marker after it starts.
    qint64 walkScan(qint64 at, qint64 length);
    int decode(Bits& bits, const HuffmanTable& table);
    void block(Bits& bits, Component& component, qint64 blockIndex);
    void checkWhole() const;

    const QByteArray& m_data;
    const QString& m_fileName;
    bool m_haveFrame = false;
    bool m_followed = false; // every scan so far was followed
    bool m_progressive = false;
    qint64 m_width = 0;
    qint64 m_height = 0;
    int m_hMax = 1;
    int m_vMax = 1;
    std::vector<Component> m_components;
    std::array<HuffmanTable, 4> m_dc;
    std::array<HuffmanTable, 4> m_ac;
    int m_restartInterval = 0;
    // The scan being followed.
    int m_ss = 0;
    int m_se = 63;
    int m_ah = 0;
    int m_al = 0;
    qint64 m_endOfBands = 0;
};

void JpegWalk::run() {
    const qint64 size = m_data.size();
    qint64 at = 2;
    while (at + 1 < size) {
        if (byteAt(at) != 0xFF) {
            refuse(m_fileName, QStringLiteral("its JPEG structure is damaged"));
        }
        const quint8 marker = byteAt(at + 1);
        if (marker == 0xFF) {
            ++at; // fill byte
            continue;
        }
        if (marker == 0xD9) {
            checkWhole();
            return; // end of image
        }
        if (standalone(marker)) {
            at += 2;
            continue;
        }
        if (at + 3 >= size) {
            break;
        }
        const qint64 length = u16At(at + 2);
        if (length < 2) {
            refuse(m_fileName, QStringLiteral("its JPEG structure is damaged"));
        }
        const bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                                  marker != 0xCC; // not the table and extension markers among them
        if (at + 2 + length > size) {
            break; // the segment runs past the end
        }
        if (startOfFrame) {
            readFrame(marker, at + 4, length - 2);
        } else if (marker == 0xC4) {
            readTables(at + 4, length - 2);
        } else if (marker == 0xDD && length >= 4) {
            m_restartInterval = u16At(at + 4);
        }
        if (marker == 0xDA) {
            at = walkScan(at + 4, length - 2);
        } else {
            at += 2 + length;
        }
    }
    refuse(m_fileName, QStringLiteral("the file is cut short (the JPEG picture has no end)"));
}

void JpegWalk::readFrame(quint8 marker, qint64 at, qint64 length) {
    if (length < 6) {
        return; // the decoder refuses it
    }
    const qint64 height = u16At(at + 1);
    const qint64 width = u16At(at + 3);
    checkPictureSize(width, height, m_fileName);
    if (m_haveFrame) {
        return; // a second frame: the decoder refuses the file
    }
    m_haveFrame = true;
    // Huffman-coded sequential and progressive frames are followed; the decoder takes arithmetic coding
    // too, which is not followed here, and refuses the rest (lossless, hierarchical).
    m_followed = marker == 0xC0 || marker == 0xC1 || marker == 0xC2;
    m_progressive = marker == 0xC2;
    const int count = byteAt(at + 5);
    if (!m_followed || height == 0 || width == 0 || count < 1 || count > 10 ||
        length < 6 + 3 * qint64(count)) {
        m_followed = false; // left to the decoder, which refuses most of these
        return;
    }
    m_width = width;
    m_height = height;
    for (int i = 0; i < count; ++i) {
        Component component;
        component.id = byteAt(at + 6 + 3 * qint64(i));
        component.h = byteAt(at + 7 + 3 * qint64(i)) >> 4;
        component.v = byteAt(at + 7 + 3 * qint64(i)) & 0x0F;
        if (component.h < 1 || component.h > 4 || component.v < 1 || component.v > 4) {
            m_followed = false;
            return;
        }
        component.precision.fill(-1);
        m_hMax = std::max(m_hMax, component.h);
        m_vMax = std::max(m_vMax, component.v);
        m_components.push_back(component);
    }
    for (Component& component : m_components) {
        component.blocksWide =
            (qint64(m_width) * component.h + 8 * qint64(m_hMax) - 1) / (8 * qint64(m_hMax));
        component.blocksHigh =
            (qint64(m_height) * component.v + 8 * qint64(m_vMax) - 1) / (8 * qint64(m_vMax));
    }
}

void JpegWalk::readTables(qint64 at, qint64 length) {
    const qint64 end = at + length;
    while (at < end) {
        if (at + 17 > end) {
            damaged(m_fileName);
        }
        const int kind = byteAt(at) >> 4;
        const int index = byteAt(at) & 0x0F;
        std::array<quint8, 16> counts{};
        int total = 0;
        for (int i = 0; i < 16; ++i) {
            counts[std::size_t(i)] = byteAt(at + 1 + i);
            total += counts[std::size_t(i)];
        }
        if (kind > 1 || index > 3 || total > 256 || at + 17 + total > end) {
            damaged(m_fileName); // the decoder refuses these
        }
        std::array<quint8, 256> values{};
        for (int i = 0; i < total; ++i) {
            values[std::size_t(i)] = byteAt(at + 17 + i);
        }
        buildTable(counts.data(), values.data(), total,
                   kind == 0 ? m_dc[std::size_t(index)] : m_ac[std::size_t(index)]);
        at += 17 + total;
    }
}

int JpegWalk::decode(Bits& bits, const HuffmanTable& table) {
    if (const quint16 fast = table.fast[bits.peek(8)]; fast != 0) {
        bits.skip(fast >> 8);
        return fast & 0xFF;
    }
    for (int length = 9; length <= 16; ++length) {
        const qint32 code = qint32(bits.peek(length));
        if (code <= table.maxCode[std::size_t(length)]) {
            bits.skip(length);
            return table.values[std::size_t(qint64(code) + table.valueOffset[std::size_t(length)])];
        }
    }
    damaged(m_fileName); // no such code
}

// One block of a scan: its codes taken as the decoder takes them.
void JpegWalk::block(Bits& bits, Component& component, qint64 blockIndex) {
    const HuffmanTable& dc = m_dc[std::size_t(component.dcTable)];
    const HuffmanTable& ac = m_ac[std::size_t(component.acTable)];
    if (!m_progressive) {
        const int size = decode(bits, dc);
        if (size > 16) {
            damaged(m_fileName);
        }
        bits.take(size);
        for (int k = 1; k < 64; ++k) {
            const int symbol = decode(bits, ac);
            const int run = symbol >> 4;
            const int bitsOfValue = symbol & 0x0F;
            if (bitsOfValue != 0) {
                k += run;
                bits.take(bitsOfValue);
            } else if (run == 15) {
                k += 15; // sixteen zeros
            } else {
                break; // the end of the block
            }
        }
        return;
    }
    if (m_ss == 0) { // the DC coefficient: first its upper bits, then one more bit a scan
        if (m_ah == 0) {
            const int size = decode(bits, dc);
            if (size > 16) {
                damaged(m_fileName);
            }
            bits.take(size);
        } else {
            bits.take(1);
        }
        return;
    }
    // AC bands are never interleaved: one block is one MCU, and the block's index is its place.
    quint64& known = component.nonzero[std::size_t(blockIndex)];
    int k = m_ss;
    if (m_ah == 0) {
        if (m_endOfBands > 0) {
            --m_endOfBands;
            return;
        }
        for (; k <= m_se; ++k) {
            const int symbol = decode(bits, ac);
            const int run = symbol >> 4;
            const int bitsOfValue = symbol & 0x0F;
            if (bitsOfValue != 0) {
                k += run;
                bits.take(bitsOfValue);
                if (k < 64) {
                    known |= quint64(1) << k;
                }
            } else if (run == 15) {
                k += 15;
            } else {
                m_endOfBands = (qint64(1) << run) + bits.take(run) - 1;
                break;
            }
        }
        return;
    }
    // A refinement: a correction bit for each coefficient already known not to be zero.
    if (m_endOfBands == 0) {
        for (; k <= m_se; ++k) {
            const int symbol = decode(bits, ac);
            int run = symbol >> 4;
            const int bitsOfValue = symbol & 0x0F;
            if (bitsOfValue != 0) {
                bits.take(1); // the sign of a coefficient that becomes nonzero
            } else if (run != 15) {
                m_endOfBands = (qint64(1) << run) + bits.take(run);
                break;
            }
            for (; k <= m_se; ++k) {
                if ((known >> k) & 1) {
                    bits.take(1);
                } else if (--run < 0) {
                    break;
                }
            }
            if (bitsOfValue != 0 && k < 64) {
                known |= quint64(1) << k;
            }
        }
    }
    if (m_endOfBands > 0) {
        for (; k <= m_se; ++k) {
            if ((known >> k) & 1) {
                bits.take(1);
            }
        }
        --m_endOfBands;
    }
}

qint64 JpegWalk::walkScan(qint64 at, qint64 length) {
    const qint64 dataAt = at + length;
    const auto skipCodedData = [&] {
        Bits bits(m_data, dataAt);
        return bits.markerAt();
    };
    if (!m_followed || length < 1) {
        return skipCodedData();
    }
    const int count = byteAt(at);
    if (count < 1 || count > 4 || length < 4 + 2 * qint64(count)) {
        damaged(m_fileName);
    }
    std::vector<Component*> scan;
    int blocksInMcu = 0;
    for (int i = 0; i < count; ++i) {
        const int id = byteAt(at + 1 + 2 * qint64(i));
        const auto found = std::find_if(m_components.begin(), m_components.end(),
                                        [id](const Component& c) { return c.id == id; });
        if (found == m_components.end()) {
            damaged(m_fileName);
        }
        found->dcTable = byteAt(at + 2 + 2 * qint64(i)) >> 4;
        found->acTable = byteAt(at + 2 + 2 * qint64(i)) & 0x0F;
        if (found->dcTable > 3 || found->acTable > 3) {
            damaged(m_fileName);
        }
        scan.push_back(&*found);
        blocksInMcu += found->h * found->v;
    }
    m_ss = byteAt(at + 1 + 2 * qint64(count));
    m_se = byteAt(at + 2 + 2 * qint64(count));
    m_ah = byteAt(at + 3 + 2 * qint64(count)) >> 4;
    m_al = byteAt(at + 3 + 2 * qint64(count)) & 0x0F;
    if (count > 1 && blocksInMcu > 10) {
        damaged(m_fileName);
    }
    if (m_progressive) {
        const bool dcBand = m_ss == 0 && m_se == 0;
        const bool acBand = m_ss > 0 && m_se >= m_ss && m_se <= 63 && count == 1;
        if ((!dcBand && !acBand) || (m_ah != 0 && m_al != m_ah - 1) || m_al > 13) {
            damaged(m_fileName);
        }
    }
    // The tables the scan needs; those the file does not define the decoder may make up (the standard
    // ones), which this walk does not know: such a file is left to the decoder.
    const bool needsDc = !m_progressive || (m_ss == 0 && m_ah == 0);
    const bool needsAc = !m_progressive || m_ss > 0;
    for (const Component* component : scan) {
        const HuffmanTable& dc = m_dc[std::size_t(component->dcTable)];
        const HuffmanTable& ac = m_ac[std::size_t(component->acTable)];
        if ((needsDc && dc.state == HuffmanTable::State::Undefined) ||
            (needsAc && ac.state == HuffmanTable::State::Undefined)) {
            m_followed = false;
            return skipCodedData();
        }
        if ((needsDc && dc.state == HuffmanTable::State::Bad) ||
            (needsAc && ac.state == HuffmanTable::State::Bad)) {
            damaged(m_fileName);
        }
    }
    Component& only = *scan.front();
    if (m_progressive && m_ss > 0 && only.nonzero.empty()) {
        only.nonzero.assign(std::size_t(only.blocksWide * only.blocksHigh), 0);
    }
    const bool interleaved = count > 1;
    const qint64 mcusWide =
        interleaved ? (m_width + 8 * qint64(m_hMax) - 1) / (8 * qint64(m_hMax)) : only.blocksWide;
    const qint64 mcusHigh =
        interleaved ? (m_height + 8 * qint64(m_vMax) - 1) / (8 * qint64(m_vMax)) : only.blocksHigh;
    const qint64 mcus = mcusWide * mcusHigh;
    Bits bits(m_data, dataAt);
    m_endOfBands = 0;
    int nextRestart = 0;
    for (qint64 mcu = 0; mcu < mcus; ++mcu) {
        if (m_restartInterval > 0 && mcu > 0 && mcu % m_restartInterval == 0) {
            if (!bits.restart(nextRestart)) {
                const qint64 marker = bits.markerAt();
                const bool anotherRestart =
                    marker + 1 < m_data.size() && byteAt(marker + 1) >= 0xD0 && byteAt(marker + 1) <= 0xD7;
                if (anotherRestart) {
                    damaged(m_fileName);
                }
                incomplete(m_fileName);
            }
            nextRestart = (nextRestart + 1) % 8;
            m_endOfBands = 0;
        }
        if (interleaved) {
            for (Component* component : scan) {
                for (int b = 0; b < component->h * component->v; ++b) {
                    block(bits, *component, 0);
                }
            }
        } else {
            block(bits, only, mcu);
        }
        if (bits.ranShort()) {
            incomplete(m_fileName);
        }
    }
    // What the scan codes, to what precision.
    for (Component* component : scan) {
        const int first = m_progressive ? m_ss : 0;
        const int last = m_progressive ? m_se : 63;
        for (int k = first; k <= last; ++k) {
            component->precision[std::size_t(k)] = m_progressive ? m_al : 0;
        }
    }
    return bits.markerAt();
}

void JpegWalk::checkWhole() const {
    if (!m_haveFrame || !m_followed) {
        return; // left to the decoder
    }
    for (const Component& component : m_components) {
        for (const int bit : component.precision) {
            if (bit != 0) {
                incomplete(m_fileName);
            }
        }
    }
}

} // namespace

void checkJpeg(const QByteArray& data, const QString& fileName) {
    if (data.size() < 4 || quint8(data[0]) != 0xFF || quint8(data[1]) != 0xD8) {
        return; // not a JPEG at all: the reader says so
    }
    JpegWalk(data, fileName).run();
}

} // namespace murivo
