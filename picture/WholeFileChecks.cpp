// Qt's readers show what they could decode of a bitmap or GIF file that is cut short, and say nothing of
// the missing part (Qt's run-length bitmap reader leaves it as whatever the memory held). Murivo would
// then draw a wrong picture, so these formats are checked for completeness before decoding: every
// structure the file declares must lie within it. No decoder Murivo has judges these two (JPEG files are
// judged by libjpeg itself, picture/jpeg). PNG files and icons are walked the same way, because the PNG
// library sets aside memory for a chunk as large as its length field says before it finds that the file
// holds no such chunk. The picture sizes the headers declare are checked against the limits on the way,
// before anything is decoded.
//
// The PNG library also writes every error it finds to the terminal ("libpng error: Not a PNG file"), while
// the error box says the same. So what it would refuse is refused here first, in silence: data that is
// not a PNG stream, and critical chunks whose checksum does not match (the bytes it inflates are checked
// after inflating). A damaged ancillary chunk is the library's to skip, with a warning.
#include "picture/PictureReaders.h"

#include "failure/Failure.h"
#include "picture/limits/PictureLimits.h"

#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include <zlib.h>

namespace murivo {

namespace {

// The CRC-32 of PNG chunks, zlib's.
quint32 checksum(const char* bytes, qint64 size) {
    uLong crc = crc32(0, Z_NULL, 0);
    while (size > 0) {
        const auto part = uInt(std::min<qint64>(size, 1 << 30));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes), part);
        bytes += part;
        size -= part;
    }
    return quint32(crc);
}

[[noreturn]] void cutShort(const QString& fileName, const QString& what) {
    throw Failure(QStringLiteral("Cannot read '%1': %2").arg(QFileInfo(fileName).fileName(), what));
}

quint8 byteAt(const QByteArray& data, qint64 at) {
    return quint8(data[qsizetype(at)]);
}

// What a bitmap file's headers declare.
struct BitmapLayout {
    qint64 pixelsAt = 0; // where the pixel data starts in the file
    qint64 width = 0;
    qint64 height = 0; // negative for rows stored top-down
    int bitsPerPixel = 0;
    quint32 compression = 0;
};

constexpr quint32 uncompressed = 0;
constexpr quint32 runLength8 = 1;
constexpr quint32 runLength4 = 2;
constexpr quint32 bitfields = 3;
constexpr quint32 alphaBitfields = 6;

// Whether header fields can be a bitmap's at all: the sizes the headers come in (the old OS/2 one, the
// OS/2 2.x ones of 16 to 64 bytes, Windows' of 40, 52, 56, 108 and 124 bytes), one plane, a depth that
// bitmaps have (0 for an embedded JPEG or PNG picture).
bool possibleBitmapHeader(quint32 headerSize, quint16 planes, quint16 bitsPerPixel) {
    const bool knownSize =
        headerSize == 12 || (headerSize >= 16 && headerSize <= 64) || headerSize == 108 || headerSize == 124;
    const bool knownDepth = bitsPerPixel == 0 || bitsPerPixel == 1 || bitsPerPixel == 2 ||
                            bitsPerPixel == 4 || bitsPerPixel == 8 || bitsPerPixel == 16 ||
                            bitsPerPixel == 24 || bitsPerPixel == 32 || bitsPerPixel == 64;
    return knownSize && planes == 1 && knownDepth;
}

// The headers of a bitmap file, or nothing when it does not begin with "BM" (the reader refuses it then).
// A file that does, but whose header fields cannot be a bitmap's, is refused here.
std::optional<BitmapLayout> bitmapLayout(const QByteArray& data, const QString& fileName) {
    if (data.size() < 18 || data[0] != 'B' || data[1] != 'M') {
        return std::nullopt;
    }
    BitmapLayout layout;
    layout.pixelsAt = qFromLittleEndian<quint32>(data.constData() + 10);
    const quint32 headerSize = qFromLittleEndian<quint32>(data.constData() + 14);
    quint16 planes = 0;
    if (headerSize == 12 && data.size() >= 26) { // the old OS/2 header
        layout.width = qFromLittleEndian<quint16>(data.constData() + 18);
        layout.height = qFromLittleEndian<quint16>(data.constData() + 20);
        planes = qFromLittleEndian<quint16>(data.constData() + 22);
        layout.bitsPerPixel = qFromLittleEndian<quint16>(data.constData() + 24);
    } else if (headerSize >= 16 && data.size() >= 30) {
        layout.width = qFromLittleEndian<qint32>(data.constData() + 18);
        layout.height = qFromLittleEndian<qint32>(data.constData() + 22);
        planes = qFromLittleEndian<quint16>(data.constData() + 26);
        layout.bitsPerPixel = qFromLittleEndian<quint16>(data.constData() + 28);
        if (headerSize >= 20) {
            if (data.size() < 34) {
                cutShort(fileName, QStringLiteral("its bitmap header is cut short"));
            }
            layout.compression = qFromLittleEndian<quint32>(data.constData() + 30);
        }
    } else if (headerSize == 12 || (headerSize >= 16 && headerSize <= 124)) {
        cutShort(fileName, QStringLiteral("its bitmap header is cut short"));
    }
    if (!possibleBitmapHeader(headerSize, planes, quint16(layout.bitsPerPixel))) {
        cutShort(fileName, QStringLiteral("it is not a valid BMP file (its header is not a bitmap header)"));
    }
    return layout;
}

bool runLengthCoded(const BitmapLayout& layout) {
    return (layout.compression == runLength8 && layout.bitsPerPixel == 8) ||
           (layout.compression == runLength4 && layout.bitsPerPixel == 4);
}

// Walks the run-length codes of an RLE8 or RLE4 bitmap from the first to the end-of-bitmap code. Every
// code must lie within the file and every pixel it sets within the picture's rows, the rows' padding
// included: encoders code whole rows as an uncompressed bitmap stores them, padded to four bytes
// (ImageMagick's 1 x 1 RLE8 picture is a run of 4 pixels), or end an odd row of RLE4 with a run of two
// (GIMP's); decoders drop the padding's pixels, and so does this walk. Codes beyond the padding, past the
// last row or past the end of the file refuse the file. With pixels given (one colour index a byte, rows
// top-down, filled with zeros), the pixels the codes set are written there; those they leave out (by a
// delta, an early end of line or of the bitmap) stay at colour 0, as in a bitmap whose memory starts out
// zeroed.
void walkRunLength(const QByteArray& data, const BitmapLayout& layout, const QString& fileName,
                   QImage* pixels) {
    const qint64 size = data.size();
    const qint64 width = layout.width;
    const qint64 height = layout.height < 0 ? -layout.height : layout.height;
    const bool fourBits = layout.compression == runLength4;
    const qint64 padded = fourBits ? (width + 7) / 8 * 8 : (width + 3) / 4 * 4; // pixels in 4-byte rows
    const auto outside = [&] {
        cutShort(fileName, QStringLiteral("its run-length picture data sets pixels outside the picture"));
    };
    qint64 x = 0;
    qint64 y = 0; // in the file's order: the bottom row first, unless stored top-down
    const auto row = [&]() -> uchar* {
        if (pixels == nullptr) {
            return nullptr;
        }
        return pixels->scanLine(int(layout.height < 0 ? y : height - 1 - y));
    };
    qint64 at = layout.pixelsAt;
    while (at + 1 < size && at >= 0) {
        const quint8 first = byteAt(data, at);
        const quint8 second = byteAt(data, at + 1);
        at += 2;
        if (first > 0) { // a run of one index (RLE4: two alternating ones)
            if (y >= height || x + first > padded) {
                outside();
            }
            if (uchar* line = row()) {
                for (qint64 i = 0; i < first && x + i < width; ++i) {
                    line[x + i] = fourBits ? ((i % 2 == 0) ? second >> 4 : second & 0x0F) : second;
                }
            }
            x += first;
            continue;
        }
        switch (second) {
        case 0: // end of the line
            if (y >= height) {
                outside();
            }
            x = 0;
            ++y;
            break;
        case 1: // end of the bitmap
            return;
        case 2: // a jump: right and on towards the last row
            if (at + 1 >= size) {
                at = size;
                break;
            }
            x += byteAt(data, at);
            y += byteAt(data, at + 1);
            at += 2;
            if (x > width || y > height) {
                outside();
            }
            break;
        default: { // that many indexes as they are, padded to a whole 16-bit word
            const qint64 count = second;
            const qint64 bytes = fourBits ? (count + 1) / 2 : count;
            if (at + bytes > size) {
                at = size;
                break;
            }
            if (y >= height || x + count > padded) {
                outside();
            }
            if (uchar* line = row()) {
                for (qint64 i = 0; i < count && x + i < width; ++i) {
                    const quint8 b = byteAt(data, at + (fourBits ? i / 2 : i));
                    line[x + i] = fourBits ? ((i % 2 == 0) ? b >> 4 : b & 0x0F) : b;
                }
            }
            x += count;
            at += bytes + (bytes % 2);
            break;
        }
        }
    }
    cutShort(fileName, QStringLiteral("the file is cut short (its run-length picture data has no end)"));
}

void checkBitmap(const QByteArray& data, const QString& fileName) {
    const std::optional<BitmapLayout> layout = bitmapLayout(data, fileName);
    if (!layout) {
        return; // not a bitmap at all: the reader says so
    }
    const qint64 width = layout->width;
    const qint64 height = layout->height;
    checkPictureSize(width < 0 ? -width : width, height < 0 ? -height : height, fileName);
    if (runLengthCoded(*layout) && width > 0) {
        walkRunLength(data, *layout, fileName, nullptr);
        return;
    }
    if (layout->compression != uncompressed && layout->compression != bitfields &&
        layout->compression != alphaBitfields) {
        return; // embedded pictures, and codes that do not fit the depth, which the reader refuses
    }
    if (width <= 0 || layout->bitsPerPixel <= 0 || layout->bitsPerPixel > 64) {
        return; // the reader refuses these itself
    }
    const qint64 rowBytes = (width * layout->bitsPerPixel + 31) / 32 * 4;
    const qint64 rows = height < 0 ? -height : height;
    const qint64 needed = layout->pixelsAt + rowBytes * rows;
    if (needed > data.size()) {
        cutShort(fileName,
                 QStringLiteral("the file is cut short (it holds %1 of the %2 bytes its header declares)")
                     .arg(data.size())
                     .arg(needed));
    }
}

// A bitmap whose pixels are stored as an image of three bytes a pixel is: uncompressed 24 bits, rows
// padded to four bytes, wholly within the file after its headers.
bool plainTwentyFourBits(const BitmapLayout& layout, const QByteArray& data) {
    if (layout.bitsPerPixel != 24 || layout.compression != uncompressed || layout.width <= 0 ||
        layout.height == 0) {
        return false;
    }
    const quint32 headerSize = qFromLittleEndian<quint32>(data.constData() + 14);
    const qint64 rowBytes = (layout.width * 3 + 3) / 4 * 4;
    const qint64 rows = layout.height < 0 ? -layout.height : layout.height;
    return layout.pixelsAt >= 14 + qint64(headerSize) && layout.pixelsAt + rowBytes * rows <= data.size();
}

// How many pixels the LZW codes in the sub-blocks from at make, as the decoder reads them, up to the end
// code or the end of the sub-blocks, or of the file where the sub-blocks run past it.
struct LzwData {
    qint64 pixels = 0;
    bool ranOut = false; // the sub-blocks run past the end of the file
};

LzwData lzwPixels(const QByteArray& data, qint64 at, int smallestCodeSize) {
    const qint64 size = data.size();
    const int clear = 1 << smallestCodeSize;
    const int end = clear + 1;
    std::array<qint32, 4096> lengths{}; // of the string each code stands for
    std::fill(lengths.begin(), lengths.begin() + clear, 1);
    int codeSize = smallestCodeSize + 1;
    int next = clear + 2;
    int previous = -1; // none since the last clear code
    LzwData read;
    quint32 pending = 0;
    int pendingBits = 0;
    while (at < size) {
        const quint8 length = byteAt(data, at);
        if (length == 0) {
            return read; // the end of the sub-blocks
        }
        const qint64 last = std::min(at + length, size - 1);
        for (qint64 i = at + 1; i <= last; ++i) {
            pending |= quint32(byteAt(data, i)) << pendingBits;
            pendingBits += 8;
            while (pendingBits >= codeSize) {
                const int code = int(pending & ((1u << codeSize) - 1));
                pending >>= codeSize;
                pendingBits -= codeSize;
                if (code == clear) {
                    codeSize = smallestCodeSize + 1;
                    next = clear + 2;
                    previous = -1;
                    continue;
                }
                if (code == end) {
                    return read; // what follows in the sub-blocks, and their end, the decoder never needs
                }
                if (previous < 0) { // the first code after a clear: one pixel, whatever it is
                    ++read.pixels;
                    previous = code;
                    continue;
                }
                // A code not yet in the table stands for the previous string and its first pixel.
                read.pixels += code >= next ? lengths[std::size_t(previous)] + 1
                                            : (code < clear ? 1 : lengths[std::size_t(code)]);
                if (next < 4096) {
                    lengths[std::size_t(next)] = std::min(lengths[std::size_t(previous)] + 1, 4096);
                    ++next;
                    if (next >= (1 << codeSize) && codeSize < 12) {
                        ++codeSize;
                    }
                }
                previous = code;
            }
        }
        at += 1 + length;
    }
    read.ranOut = true;
    return read;
}

void checkGif(const QByteArray& data, const QString& fileName) {
    const qint64 size = data.size();
    if (size < 13 || (std::memcmp(data.constData(), "GIF87a", 6) != 0 &&
                      std::memcmp(data.constData(), "GIF89a", 6) != 0)) {
        return; // not a GIF at all: the reader says so
    }
    const auto colourTable = [](quint8 flags) {
        return (flags & 0x80) != 0 ? 3 * (qint64(2) << (flags & 7)) : 0;
    };
    const auto u16At = [&](qint64 at) { return qint64(qFromLittleEndian<quint16>(data.constData() + at)); };
    checkPictureSize(u16At(6), u16At(8), fileName); // the logical screen
    qint64 at = 13 + colourTable(byteAt(data, 10));
    const auto skipSubBlocks = [&] {
        while (at < size) {
            const quint8 length = byteAt(data, at);
            ++at;
            if (length == 0) {
                return true;
            }
            at += length;
        }
        return false;
    };
    while (at < size) {
        const quint8 introducer = byteAt(data, at);
        if (introducer == 0x21) { // extension: a label, then sub-blocks
            at += 2;
            if (!skipSubBlocks()) {
                break;
            }
        } else if (introducer == 0x2C) { // the first image: its descriptor, colours, and coded data
            if (at + 10 > size) {
                break;
            }
            const qint64 width = u16At(at + 5);
            const qint64 height = u16At(at + 7);
            checkPictureSize(width, height, fileName);
            at += 10 + colourTable(byteAt(data, at + 9));
            if (at >= size) {
                break;
            }
            const int codeSize = byteAt(data, at); // the smallest LZW code size
            if (codeSize > 11) {
                cutShort(fileName, QStringLiteral("its GIF picture data is damaged"));
            }
            // The picture is whole once its codes have made every pixel, though the file may end there,
            // before the sub-blocks' end, as some writers leave it; the decoder needs nothing after.
            const LzwData lzw = lzwPixels(data, at + 1, codeSize);
            if (lzw.pixels >= width * height) {
                return;
            }
            if (lzw.ranOut) {
                break;
            }
            cutShort(fileName,
                     QStringLiteral(
                         "the file is cut short (its GIF picture data ends before the picture is whole)"));
        } else if (introducer == 0x3B) {
            cutShort(fileName, QStringLiteral("the GIF file holds no picture"));
        } else {
            cutShort(fileName, QStringLiteral("its GIF structure is damaged"));
        }
    }
    cutShort(fileName, QStringLiteral("the file is cut short (the GIF picture has no end)"));
}

quint32 bigEndian32(const QByteArray& data, qint64 at) {
    return qFromBigEndian<quint32>(data.constData() + at);
}

// The compressed picture data of a PNG stream (its IDAT chunks, one zlib stream), inflated as the PNG
// library will inflate it, into a small buffer over and over: the stream must end, and hold every row the
// header declares. The PNG library fills in rows it does not find (and says so on the terminal).
class PngPictureData {
public:
    PngPictureData() = default;
    PngPictureData(const PngPictureData&) = delete;
    PngPictureData& operator=(const PngPictureData&) = delete;
    ~PngPictureData() {
        if (m_started) {
            inflateEnd(&m_stream);
        }
    }

    // From the header's fields; nothing is checked when they are not a picture's (the library says so).
    void expect(quint32 width, quint32 height, int bitDepth, int colourType, int interlace) {
        static constexpr std::array<int, 7> channels{1, 0, 3, 1, 2, 0, 4}; // by colour type
        if (colourType < 0 || colourType > 6 || channels[std::size_t(colourType)] == 0 ||
            (bitDepth != 1 && bitDepth != 2 && bitDepth != 4 && bitDepth != 8 && bitDepth != 16) ||
            interlace > 1) {
            return;
        }
        const qint64 bits = qint64(channels[std::size_t(colourType)]) * bitDepth;
        const auto rows = [&](qint64 w, qint64 h) {
            return w == 0 || h == 0 ? 0 : h * (1 + (w * bits + 7) / 8);
        };
        if (interlace == 0) {
            m_expected = rows(width, height);
        } else { // the seven passes of Adam7: start and step across, then down
            static constexpr std::array<std::array<int, 4>, 7> passes{{{0, 8, 0, 8},
                                                                       {4, 8, 0, 8},
                                                                       {0, 4, 4, 8},
                                                                       {2, 4, 0, 4},
                                                                       {0, 2, 2, 4},
                                                                       {1, 2, 0, 2},
                                                                       {0, 1, 1, 2}}};
            m_expected = 0;
            for (const auto& [x0, dx, y0, dy] : passes) {
                m_expected += rows((qint64(width) - x0 + dx - 1) / dx, (qint64(height) - y0 + dy - 1) / dy);
            }
        }
        m_started = inflateInit(&m_stream) == Z_OK;
        if (m_started) {
            inflateValidate(&m_stream, 0); // the rows are what counts, not the stream's checksum
        }
    }

    // Inflates the next IDAT chunk's bytes; false when they are not a zlib stream's.
    bool add(const char* bytes, qint64 size) {
        if (!m_started || m_ended) {
            return true; // past the stream's end: the library ignores what follows
        }
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
        m_stream.avail_in = uInt(size);
        while (m_stream.avail_in > 0) {
            m_stream.next_out = m_scratch.data();
            m_stream.avail_out = uInt(m_scratch.size());
            const int result = inflate(&m_stream, Z_NO_FLUSH);
            m_inflated += qint64(m_scratch.size() - m_stream.avail_out);
            if (result == Z_STREAM_END) {
                m_ended = true;
                return true;
            }
            if (result != Z_OK && result != Z_BUF_ERROR) {
                return false;
            }
            if (result == Z_BUF_ERROR && m_stream.avail_out > 0) {
                return false; // no progress with input left: the stream is damaged
            }
        }
        return true;
    }

    // The stream ended and held every row.
    bool whole() const { return !m_started || (m_ended && m_inflated >= m_expected); }

private:
    z_stream m_stream{};
    bool m_started = false;
    bool m_ended = false;
    qint64 m_expected = 0;
    qint64 m_inflated = 0;
    std::array<Bytef, std::size_t(64) * 1024> m_scratch{};
};

// The chunks of a PNG stream from the signature to IEND, within the bytes from begin to end.
void checkPng(const QByteArray& data, qint64 begin, qint64 end, const QString& fileName) {
    static constexpr char signature[] = "\x89PNG\r\n\x1a\n";
    if (end - begin < 8 || std::memcmp(data.constData() + begin, signature, 8) != 0) {
        cutShort(fileName,
                 QStringLiteral("it is not a valid PNG file (it does not begin with the PNG signature)"));
    }
    qint64 at = begin + 8;
    bool first = true;
    auto pictureData = std::make_unique<PngPictureData>();
    while (at + 8 <= end) {
        const qint64 length = bigEndian32(data, at);
        const QByteArray type = data.mid(qsizetype(at + 4), 4);
        if (length > 0x7FFFFFFF) {
            cutShort(fileName, QStringLiteral("its PNG structure is damaged"));
        }
        if (at + 12 + length > end) {
            cutShort(fileName, QStringLiteral("the file is cut short (a PNG chunk runs past its end)"));
        }
        if (first) {
            if (type != "IHDR" || length < 8) {
                cutShort(fileName, QStringLiteral("its PNG structure is damaged"));
            }
            checkPictureSize(bigEndian32(data, at + 8), bigEndian32(data, at + 12), fileName);
            if (length >= 13) {
                pictureData->expect(bigEndian32(data, at + 8), bigEndian32(data, at + 12),
                                    byteAt(data, at + 16), byteAt(data, at + 17), byteAt(data, at + 20));
            }
            first = false;
        }
        const bool critical = (type[0] & 0x20) == 0; // an upper-case first letter
        if (critical &&
            checksum(data.constData() + at + 4, 4 + length) != bigEndian32(data, at + 8 + length)) {
            cutShort(fileName,
                     QStringLiteral("its PNG data is damaged (the checksum of its %1 chunk does not match)")
                         .arg(QString::fromLatin1(type)));
        }
        if (type == "IDAT" && !pictureData->add(data.constData() + at + 8, length)) {
            cutShort(fileName, QStringLiteral("its PNG picture data is damaged"));
        }
        if (type == "IEND") {
            if (!pictureData->whole()) {
                cutShort(
                    fileName,
                    QStringLiteral(
                        "the file is cut short (its PNG picture data ends before the picture is whole)"));
            }
            return;
        }
        at += 12 + length;
    }
    cutShort(fileName, QStringLiteral("the file is cut short (the PNG picture has no end)"));
}

// An icon's directory and the first image in it (the one shown): a PNG stream or a bitmap header.
void checkIcon(const QByteArray& data, const QString& fileName) {
    const qint64 size = data.size();
    if (size < 6 || qFromLittleEndian<quint16>(data.constData()) != 0) {
        return; // not an icon at all: the reader says so
    }
    const quint16 type = qFromLittleEndian<quint16>(data.constData() + 2);
    const quint16 count = qFromLittleEndian<quint16>(data.constData() + 4);
    if ((type != 1 && type != 2) || count == 0) {
        return;
    }
    if (6 + 16 * qint64(count) > size) {
        cutShort(fileName, QStringLiteral("the file is cut short (in its icon directory)"));
    }
    const qint64 bytes = qFromLittleEndian<quint32>(data.constData() + 6 + 8);
    const qint64 offset = qFromLittleEndian<quint32>(data.constData() + 6 + 12);
    if (offset + bytes > size) {
        cutShort(fileName, QStringLiteral("the file is cut short (it holds %1 of the %2 bytes its icon "
                                          "directory declares)")
                               .arg(size)
                               .arg(offset + bytes));
    }
    if (bytes >= 8 && data.mid(qsizetype(offset), 4) == "\x89PNG") {
        checkPng(data, offset, offset + bytes, fileName);
    } else if (bytes >= 12 && qFromLittleEndian<quint32>(data.constData() + offset) >= 40) {
        // A bitmap header whose height counts the colour and the mask rows.
        const qint64 width = qFromLittleEndian<qint32>(data.constData() + offset + 4);
        const qint64 height = qFromLittleEndian<qint32>(data.constData() + offset + 8);
        checkPictureSize(width < 0 ? -width : width, (height < 0 ? -height : height) / 2, fileName);
    }
}

} // namespace

QImage runLengthPixels(const QByteArray& data, const QString& fileName) {
    const std::optional<BitmapLayout> layout = bitmapLayout(data, fileName);
    if (!layout || !runLengthCoded(*layout) || layout->width <= 0 || layout->height == 0) {
        return {};
    }
    const qint64 height = layout->height < 0 ? -layout->height : layout->height;
    checkPictureSize(layout->width, height, fileName);
    QImage pixels(int(layout->width), int(height), QImage::Format_Indexed8);
    if (pixels.isNull()) {
        throw std::bad_alloc();
    }
    pixels.fill(0);
    walkRunLength(data, *layout, fileName, &pixels);
    return pixels;
}

QImage readBitmap(QByteArray data, const QString& fileName) {
    const std::optional<BitmapLayout> layout = bitmapLayout(data, fileName);
    if (!layout || !plainTwentyFourBits(*layout, data)) {
        return readWithQt(data, "bmp", fileName);
    }
    checkPictureSize(layout->width, layout->height < 0 ? -layout->height : layout->height, fileName);
    const int width = int(layout->width);
    const int rows = int(layout->height < 0 ? -layout->height : layout->height);
    const qsizetype rowBytes = (qsizetype(width) * 3 + 3) / 4 * 4;
    // The bytes become the picture's own, owned by it: the pixels moved to the start (an image's rows
    // begin on four-byte boundaries), the rows turned top-down, each pixel's blue and red swapped.
    auto* const owner = new QByteArray(std::move(data));
    char* const bytes = owner->data(); // its only holder: no copy
    std::memmove(bytes, bytes + layout->pixelsAt, std::size_t(rowBytes) * std::size_t(rows));
    if (layout->height > 0) {
        std::unique_ptr<char[]> spare(new char[std::size_t(rowBytes)]);
        for (int top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
            char* const a = bytes + qsizetype(top) * rowBytes;
            char* const b = bytes + qsizetype(bottom) * rowBytes;
            std::memcpy(spare.get(), a, std::size_t(rowBytes));
            std::memcpy(a, b, std::size_t(rowBytes));
            std::memcpy(b, spare.get(), std::size_t(rowBytes));
        }
    }
    for (int y = 0; y < rows; ++y) {
        char* pixel = bytes + qsizetype(y) * rowBytes;
        for (int x = 0; x < width; ++x, pixel += 3) {
            std::swap(pixel[0], pixel[2]);
        }
    }
    return QImage(
        reinterpret_cast<uchar*>(bytes), width, rows, rowBytes, QImage::Format_RGB888,
        [](void* held) { delete static_cast<QByteArray*>(held); }, owner);
}

void requireWholeFile(const char* format, const QByteArray& data, const QString& fileName) {
    if (std::strcmp(format, "bmp") == 0) {
        checkBitmap(data, fileName);
    } else if (std::strcmp(format, "gif") == 0) {
        checkGif(data, fileName);
    } else if (std::strcmp(format, "png") == 0) {
        checkPng(data, 0, data.size(), fileName);
    } else if (std::strcmp(format, "ico") == 0) {
        checkIcon(data, fileName);
    }
}

} // namespace murivo
