// Qt's readers show what they could decode of a bitmap, JPEG or GIF file that is cut short, and say
// nothing of the missing part (Qt's run-length bitmap reader leaves it as whatever the memory held).
// Murivo would then draw a wrong picture, so these formats are checked for completeness before decoding:
// every structure the file declares must lie within it. PNG files and icons are walked the same way,
// because the PNG library sets aside memory for a chunk as large as its length field says before it finds
// that the file holds no such chunk. The picture sizes the headers declare are checked against the limits
// on the way, before anything is decoded.
//
// The PNG library also writes every error it finds to the terminal ("libpng error: Not a PNG file"), while
// the error box says the same. So what it would refuse is refused here first, in silence: data that is
// not a PNG stream, and critical chunks whose checksum does not match (the bytes it inflates are checked
// after inflating). A damaged ancillary chunk is the library's to skip, with a warning.
#include "picture/PictureReaders.h"

#include "failure/Failure.h"
#include "picture/JpegScans.h"
#include "picture/limits/PictureLimits.h"

#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <optional>

namespace murivo {

namespace {

// The CRC-32 of PNG chunks (and of zlib): polynomial 0xEDB88320, reflected, starting from all ones.
constexpr std::array<quint32, 256> crcTable = [] {
    std::array<quint32, 256> table{};
    for (quint32 n = 0; n < 256; ++n) {
        quint32 c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}();

quint32 crc32(const char* bytes, qint64 size) {
    quint32 c = 0xFFFFFFFFu;
    for (qint64 i = 0; i < size; ++i) {
        c = crcTable[(c ^ quint8(bytes[i])) & 0xFF] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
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

// The headers of a bitmap file, or nothing when it is not a bitmap at all (the reader says so then).
std::optional<BitmapLayout> bitmapLayout(const QByteArray& data, const QString& fileName) {
    if (data.size() < 18 || data[0] != 'B' || data[1] != 'M') {
        return std::nullopt;
    }
    BitmapLayout layout;
    layout.pixelsAt = qFromLittleEndian<quint32>(data.constData() + 10);
    const quint32 headerSize = qFromLittleEndian<quint32>(data.constData() + 14);
    if (headerSize == 12 && data.size() >= 26) { // the old OS/2 header
        layout.width = qFromLittleEndian<quint16>(data.constData() + 18);
        layout.height = qFromLittleEndian<quint16>(data.constData() + 20);
        layout.bitsPerPixel = qFromLittleEndian<quint16>(data.constData() + 24);
    } else if (headerSize >= 40 && data.size() >= 34) {
        layout.width = qFromLittleEndian<qint32>(data.constData() + 18);
        layout.height = qFromLittleEndian<qint32>(data.constData() + 22);
        layout.bitsPerPixel = qFromLittleEndian<quint16>(data.constData() + 28);
        layout.compression = qFromLittleEndian<quint32>(data.constData() + 30);
    } else {
        cutShort(fileName, QStringLiteral("its bitmap header is cut short"));
    }
    return layout;
}

bool runLengthCoded(const BitmapLayout& layout) {
    return (layout.compression == runLength8 && layout.bitsPerPixel == 8) ||
           (layout.compression == runLength4 && layout.bitsPerPixel == 4);
}

// Walks the run-length codes of an RLE8 or RLE4 bitmap from the first to the end-of-bitmap code. Every
// code must lie within the file and every pixel it sets within the declared size; the file is refused
// otherwise. With pixels given (one colour index a byte, rows top-down, filled with zeros), the pixels the
// codes set are written there; those they leave out (by a delta, an early end of line or of the bitmap)
// stay at colour 0, as in a bitmap whose memory starts out zeroed.
void walkRunLength(const QByteArray& data, const BitmapLayout& layout, const QString& fileName,
                   QImage* pixels) {
    const qint64 size = data.size();
    const qint64 width = layout.width;
    const qint64 height = layout.height < 0 ? -layout.height : layout.height;
    const bool fourBits = layout.compression == runLength4;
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
            if (y >= height || x + first > width) {
                outside();
            }
            if (uchar* line = row()) {
                for (int i = 0; i < first; ++i) {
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
            if (y >= height || x + count > width) {
                outside();
            }
            if (uchar* line = row()) {
                for (qint64 i = 0; i < count; ++i) {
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

// How many pixels the LZW codes in the sub-blocks from at make, as the decoder reads them, up to the end
// code or the end of the sub-blocks; nothing when the sub-blocks run past the end of the file.
std::optional<qint64> lzwPixels(const QByteArray& data, qint64 at, int smallestCodeSize) {
    const qint64 size = data.size();
    const int clear = 1 << smallestCodeSize;
    const int end = clear + 1;
    std::array<qint32, 4096> lengths{}; // of the string each code stands for
    std::fill(lengths.begin(), lengths.begin() + clear, 1);
    int codeSize = smallestCodeSize + 1;
    int next = clear + 2;
    int previous = -1; // none since the last clear code
    bool ended = false;
    qint64 pixels = 0;
    quint32 pending = 0;
    int pendingBits = 0;
    while (at < size) {
        const quint8 length = byteAt(data, at);
        if (length == 0) {
            return pixels; // the end of the sub-blocks
        }
        if (at + 1 + length > size) {
            return std::nullopt;
        }
        for (qint64 i = at + 1; i <= at + length && !ended; ++i) {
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
                    ended = true;
                    break;
                }
                if (previous < 0) { // the first code after a clear: one pixel, whatever it is
                    ++pixels;
                    previous = code;
                    continue;
                }
                // A code not yet in the table stands for the previous string and its first pixel.
                pixels += code >= next ? lengths[std::size_t(previous)] + 1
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
    return std::nullopt;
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
            const std::optional<qint64> pixels = lzwPixels(data, at + 1, codeSize);
            if (!pixels) {
                break;
            }
            if (*pixels < width * height) {
                cutShort(
                    fileName,
                    QStringLiteral(
                        "the file is cut short (its GIF picture data ends before the picture is whole)"));
            }
            return;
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

// The chunks of a PNG stream from the signature to IEND, within the bytes from begin to end.
void checkPng(const QByteArray& data, qint64 begin, qint64 end, const QString& fileName) {
    static constexpr char signature[] = "\x89PNG\r\n\x1a\n";
    if (end - begin < 8 || std::memcmp(data.constData() + begin, signature, 8) != 0) {
        cutShort(fileName,
                 QStringLiteral("it is not a valid PNG file (it does not begin with the PNG signature)"));
    }
    qint64 at = begin + 8;
    bool first = true;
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
            first = false;
        }
        const bool critical = (type[0] & 0x20) == 0; // an upper-case first letter
        if (critical && crc32(data.constData() + at + 4, 4 + length) != bigEndian32(data, at + 8 + length)) {
            cutShort(fileName,
                     QStringLiteral("its PNG data is damaged (the checksum of its %1 chunk does not match)")
                         .arg(QString::fromLatin1(type)));
        }
        if (type == "IEND") {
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

void requireWholeFile(const char* format, const QByteArray& data, const QString& fileName) {
    if (std::strcmp(format, "bmp") == 0) {
        checkBitmap(data, fileName);
    } else if (std::strcmp(format, "jpeg") == 0) {
        checkJpeg(data, fileName);
    } else if (std::strcmp(format, "gif") == 0) {
        checkGif(data, fileName);
    } else if (std::strcmp(format, "png") == 0) {
        checkPng(data, 0, data.size(), fileName);
    } else if (std::strcmp(format, "ico") == 0) {
        checkIcon(data, fileName);
    }
}

} // namespace murivo
