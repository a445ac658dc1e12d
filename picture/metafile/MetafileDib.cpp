/*
 * Turns the bitmap bytes of a metafile record into a QImage, or into a null image when they don't
 * hold together. A device-independent bitmap first has its header parsed and bounded; the decoder
 * then rebuilds a BMP file in memory from header, colour table and pixels and hands it to Qt,
 * relying on those bounds for its slices and sizes. JPEG and PNG payloads, and 32-bit pixels whose
 * alpha must survive, leave that path early. The old Bitmap16 layout has its own checks and is
 * copied row by row. No state is kept between calls.
 */
#include "picture/metafile/MetafileDib.h"

#include "failure/Failure.h"
#include "picture/jpeg/JpegReader.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace murivo::metafile {

namespace {

// Values of the header's compression field. A core header has no such field and stays at biRgb.
constexpr quint32 biRgb = 0;
constexpr quint32 biRle8 = 1;
constexpr quint32 biRle4 = 2;
constexpr quint32 biBitfields = 3;
constexpr quint32 biJpeg = 4;
constexpr quint32 biPng = 5;
constexpr quint32 biAlphaBitfields = 6;

// The header fields in one form for both layouts, widened to 64 bits so that negating a height or
// multiplying sizes cannot overflow.
struct DibHeader {
    qint64 headerSize = 0;
    qint64 width = 0;
    qint64 height = 0; // negative: top row first
    int bitCount = 0;
    quint32 compression = biRgb;
    qint64 colours = 0;    // colour table entries
    qint64 entryBytes = 4; // RGBQUAD, RGBTRIPLE or a 16-bit palette index
    qint64 maskBytes = 0;  // BI_BITFIELDS masks after a 40-byte header
    bool core = false;     // BITMAPCOREHEADER

    // Where the pixels start in a packed bitmap. An 8-bit core header with RGB triples gives 12 +
    // 0 + 256 * 3 = 780.
    qint64 infoBytes() const { return headerSize + maskBytes + colours * entryBytes; }
    // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words,
    // so 16 bytes.
    qint64 stride() const { return (width * bitCount + 31) / 32 * 4; }
    qint64 rows() const { return height < 0 ? -height : height; }
};

// These three readers check nothing themselves; the caller must have made sure that the bytes from
// the offset on exist.
quint32 u32(QByteArrayView v, qsizetype at) {
    return qFromLittleEndian<quint32>(v.data() + at);
}
qint32 i32(QByteArrayView v, qsizetype at) {
    return qFromLittleEndian<qint32>(v.data() + at);
}
quint16 u16(QByteArrayView v, qsizetype at) {
    return qFromLittleEndian<quint16>(v.data() + at);
}

// A result other than nullopt guarantees positive width, non-zero height, sides and pixel count
// within the limits, a bit count that fits the compression (not checked for JPEG and PNG), and
// info long enough for infoBytes(). decodeDib slices without further checks on the strength of
// this.
std::optional<DibHeader> parseHeader(QByteArrayView info, quint32 usage) {
    if (info.size() < 4) {
        return std::nullopt;
    }
    DibHeader h;
    h.headerSize = u32(info, 0);
    if (h.headerSize == 12) { // BITMAPCOREHEADER
        if (info.size() < 12) {
            return std::nullopt;
        }
        h.core = true;
        h.width = u16(info, 4);
        h.height = u16(info, 6);
        h.bitCount = u16(info, 10);
        h.entryBytes = usage == dibPaletteColours ? 2 : 3;
        h.colours = h.bitCount <= 8 ? qint64(1) << h.bitCount : 0;
    } else if (h.headerSize >= 40 && h.headerSize <= 124 && h.headerSize <= info.size()) {
        h.width = i32(info, 4);
        h.height = i32(info, 8);
        h.bitCount = u16(info, 14);
        h.compression = u32(info, 16);
        const quint32 used = u32(info, 32);
        h.entryBytes = usage == dibPaletteColours ? 2 : 4;
        // A count of zero means the full table for the depth, so 4 bits give 16 entries; above 8
        // bits it means no table.
        h.colours = used != 0 ? qint64(used) : (h.bitCount <= 8 ? qint64(1) << h.bitCount : 0);
        // Longer headers hold the masks within their own size, so maskBytes stays 0 for them and
        // the masks are not counted twice.
        if (h.headerSize == 40 && h.compression == biBitfields) {
            h.maskBytes = 12;
        } else if (h.headerSize == 40 && h.compression == biAlphaBitfields) {
            h.maskBytes = 16;
        }
        if (h.headerSize == 64 && h.compression == biBitfields) {
            return std::nullopt; // an OS/2 header, where 3 means Huffman coding
        }
    } else {
        return std::nullopt;
    }
    // Bounding the colour count here also keeps the sum in infoBytes() small. A bitmap of 32768 by
    // 1024 pixels is exactly at the pixel limit and passes.
    if (h.width <= 0 || h.height == 0 || h.width > maxDibSide || h.rows() > maxDibSide ||
        h.width * h.rows() > maxDibPixels || h.colours > 65536) {
        return std::nullopt;
    }
    switch (h.compression) {
    case biRgb:
        if (h.bitCount != 1 && h.bitCount != 4 && h.bitCount != 8 && h.bitCount != 16 && h.bitCount != 24 &&
            h.bitCount != 32) {
            return std::nullopt;
        }
        break;
    case biBitfields:
    case biAlphaBitfields:
        if (h.bitCount != 16 && h.bitCount != 32) {
            return std::nullopt;
        }
        break;
    case biRle8:
        // Run-length coded bitmaps must be bottom-up; a negative height is refused.
        if (h.bitCount != 8 || h.height < 0) {
            return std::nullopt;
        }
        break;
    case biRle4:
        if (h.bitCount != 4 || h.height < 0) {
            return std::nullopt;
        }
        break;
    case biJpeg:
    case biPng:
        break;
    default:
        return std::nullopt;
    }
    if (h.infoBytes() > info.size()) {
        return std::nullopt;
    }
    return h;
}

// Windows' default palette, for colour tables of palette indices: the twenty static colours at both
// ends, grey between them.
QRgb defaultPaletteColour(quint16 index) {
    static constexpr std::array<QRgb, 10> low{0x000000, 0x800000, 0x008000, 0x808000, 0x000080,
                                              0x800080, 0x008080, 0xC0C0C0, 0xC0DCC0, 0xA6CAF0};
    static constexpr std::array<QRgb, 10> high{0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000, 0x00FF00,
                                               0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    // The index wraps at 256: 300 becomes 44 and gives grey 44, while 250 picks high[4], pure
    // green.
    const int i = index & 0xFF;
    if (i < 10) {
        return low[size_t(i)];
    }
    if (i >= 246) {
        return high[size_t(i - 246)];
    }
    return qRgb(i, i, i);
}

// A 32-bit BI_RGB bitmap with its alpha bytes, premultiplied as AlphaBlend expects them.
QImage withAlpha(const DibHeader& h, QByteArrayView bits) {
    QImage image(int(h.width), int(h.rows()), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        return {};
    }
    const qint64 stride = h.stride();
    for (qint64 row = 0; row < h.rows(); ++row) {
        // The image's top row comes from the last stored row unless the height is negative: of 3
        // bottom-up rows, image row 0 reads source row 2.
        const qint64 sourceRow = h.height < 0 ? row : h.rows() - 1 - row;
        const char* source = bits.data() + sourceRow * stride;
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(int(row)));
        for (qint64 x = 0; x < h.width; ++x) {
            const QRgb p = qFromLittleEndian<quint32>(source + x * 4);
            const int a = qAlpha(p);
            // A premultiplied colour may not exceed its alpha, so each channel is capped: red 200
            // with alpha 128 becomes 128.
            line[x] = qRgba(std::min(qRed(p), a), std::min(qGreen(p), a), std::min(qBlue(p), a), a);
        }
    }
    return image;
}

QImage decodeCompressedImage(QByteArrayView bits, bool jpeg) {
    QByteArray bytes = bits.toByteArray();
    if (jpeg) { // the one JPEG decoder the program has, strict as it is for JPEG files
        try {
            return readJpeg(bytes, QStringLiteral("bitmap.jpg"), maxDibPixels);
        } catch (const Failure&) {
            // A refused JPEG costs the record its bitmap, not the whole picture, so the Failure
            // ends here.
            return {};
        }
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size is asked for before any pixels are decoded, so an oversized picture is turned away
    // without allocating it.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > maxDibSide || size.height() > maxDibSide ||
        qint64(size.width()) * size.height() > maxDibPixels) {
        return {};
    }
    return reader.read();
}

} // namespace

qint64 dibInfoBytes(QByteArrayView info, quint32 usage) {
    const auto header = parseHeader(info, usage);
    return header ? header->infoBytes() : -1;
}

bool dibIsBottomUp(QByteArrayView info) {
    // A core header's height is unsigned, so it counts as bottom-up, and so does info too short to
    // hold a height.
    return !(info.size() >= 12 && u32(info, 0) >= 40 && i32(info, 8) < 0);
}

QByteArray withRows(QByteArrayView info, qint64 rows) {
    QByteArray patched = info.toByteArray();
    if (patched.size() >= 12 && u32(info, 0) >= 40) {
        // The sign carries the row order and must survive: with a height of -100 and 20 rows, the
        // result is -20.
        qToLittleEndian<qint32>(qint32(i32(info, 8) < 0 ? -rows : rows), patched.data() + 8);
    } else if (patched.size() >= 12 && u32(info, 0) == 12) {
        qToLittleEndian<quint16>(quint16(rows), patched.data() + 6);
    }
    return patched;
}

// The order matters: compressed pictures leave first, since stride and bit count mean nothing for
// them, then the pixel length is settled, then the file is assembled front to back.
QImage decodeDib(QByteArrayView info, QByteArrayView bits, quint32 usage, bool keepAlpha) {
    const auto parsed = parseHeader(info, usage);
    if (!parsed) {
        return {};
    }
    const DibHeader& h = *parsed;
    if (h.compression == biJpeg || h.compression == biPng) {
        return decodeCompressedImage(bits, h.compression == biJpeg);
    }
    qint64 bitsBytes = bits.size();
    if (h.compression != biRle8 && h.compression != biRle4) {
        // Uncompressed pixels have a length the header fixes, and bytes beyond it are dropped.
        // Run-length data has no such length, so all of bits is passed on.
        bitsBytes = h.stride() * h.rows();
        if (bitsBytes > bits.size()) {
            return {}; // fewer pixels than the header promises
        }
        if (keepAlpha && h.bitCount == 32 && h.compression == biRgb) {
            return withAlpha(h, bits);
        }
    } else if (bitsBytes == 0) {
        return {};
    }

    // The header as Qt's BMP reader knows it: core, 40, 108 and 124 bytes pass unchanged; the rare
    // 52-, 56- and 64-byte headers become 40-byte ones with their masks after them.
    QByteArray file(14, '\0');
    if (h.core || h.headerSize == 40 || h.headerSize == 108 || h.headerSize == 124) {
        file.append(info.first(qsizetype(h.headerSize + h.maskBytes)));
    } else {
        QByteArray header = info.first(40).toByteArray();
        qToLittleEndian<quint32>(40, header.data());
        if (h.compression == biBitfields || h.compression == biAlphaBitfields) {
            // The three colour masks follow the rewritten 40-byte header and a fourth, for alpha,
            // is left behind, so the compression must name the three-mask form.
            qToLittleEndian<quint32>(biBitfields, header.data() + 16);
            if (h.headerSize < 52) {
                return {};
            }
            header.append(info.sliced(40, 12));
        }
        file.append(header);
    }
    // A core header ends at byte 26 of the file, before this field's offset of 34, so the write
    // would fall outside it.
    if (!h.core) {
        qToLittleEndian<quint32>(quint32(bitsBytes), file.data() + 14 + 20); // biSizeImage
    }
    const QByteArrayView table =
        info.sliced(qsizetype(h.headerSize + h.maskBytes), qsizetype(h.colours * h.entryBytes));
    // Qt expects colours in the table, so each two-byte index is expanded to blue, green, red and,
    // except after a core header, a zero byte.
    if (usage == dibPaletteColours) {
        for (qint64 i = 0; i < h.colours; ++i) {
            const QRgb rgb = defaultPaletteColour(u16(table, qsizetype(i * 2)));
            const std::array<char, 4> quad{char(qBlue(rgb)), char(qGreen(rgb)), char(qRed(rgb)), 0};
            file.append(quad.data(), h.core ? 3 : 4);
        }
    } else {
        file.append(table);
    }
    // Taken after the table is written, since expanding indices changes its length. A 40-byte
    // header with 256 four-byte entries gives 14 + 40 + 1024 = 1078.
    const qint64 bitsOffset = file.size();
    file.append(bits.first(qsizetype(bitsBytes)));
    file[0] = 'B';
    file[1] = 'M';
    qToLittleEndian<quint32>(quint32(file.size()), file.data() + 2);
    qToLittleEndian<quint32>(quint32(bitsOffset), file.data() + 10);

    QImage image;
    // Callers can count on the image having the header's dimensions; a reader that arrives at
    // others is treated as failed.
    if (!image.loadFromData(file, "BMP") || image.width() != h.width || image.height() != h.rows()) {
        return {};
    }
    return image;
}

QImage decodePackedDib(QByteArrayView packed, quint32 usage) {
    const qint64 infoBytes = dibInfoBytes(packed, usage);
    if (infoBytes < 0) {
        return {};
    }
    // Cutting at infoBytes leaves decodeDib a header it parses to the same result, with everything
    // after it taken as pixels.
    return decodeDib(packed.first(qsizetype(infoBytes)), packed.sliced(qsizetype(infoBytes)), usage);
}

QImage decodeBitmap16(QByteArrayView bitmap, qint64 bitsOffset, const QColor& foreground,
                      const QColor& background) {
    if (bitmap.size() < 10 || bitsOffset < 10 || bitsOffset > bitmap.size()) {
        return {};
    }
    const qint64 width = qFromLittleEndian<qint16>(bitmap.data() + 2);
    const qint64 height = qFromLittleEndian<qint16>(bitmap.data() + 4);
    const qint64 widthBytes = qFromLittleEndian<qint16>(bitmap.data() + 6);
    const int planes = quint8(bitmap[8]);
    const int bitsPixel = quint8(bitmap[9]);
    // Rows are padded to two bytes here, not four: 17 monochrome pixels need (17 + 15) / 16 * 2 =
    // 4 bytes. A negative widthBytes fails the same test.
    if (width <= 0 || height <= 0 || planes != 1 || (bitsPixel != 1 && bitsPixel != 24 && bitsPixel != 32) ||
        width * height > maxDibPixels || widthBytes < (width * bitsPixel + 15) / 16 * 2 ||
        widthBytes * height > bitmap.size() - bitsOffset) {
        return {};
    }
    QImage::Format format = QImage::Format_Mono;
    if (bitsPixel == 24) {
        format = QImage::Format_BGR888;
    } else if (bitsPixel == 32) {
        format = QImage::Format_RGB32;
    }
    QImage image(int(width), int(height), format);
    if (image.isNull()) {
        return {};
    }
    if (bitsPixel == 1) {
        image.setColorTable({foreground.rgb(), background.rgb()});
    }
    // Copies the bytes that hold pixels, not widthBytes, which may exceed the image's own scan
    // line. For 17 monochrome pixels that is 3 of the 4 stored bytes.
    const qint64 rowBytes = (width * bitsPixel + 7) / 8;
    for (qint64 row = 0; row < height; ++row) {
        std::memcpy(image.scanLine(int(row)), bitmap.data() + bitsOffset + row * widthBytes,
                    size_t(rowBytes));
        if (bitsPixel == 32) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(int(row)));
            for (qint64 x = 0; x < width; ++x) {
                line[x] |= 0xFF000000u; // the fourth byte is unused
            }
        }
    }
    return image;
}

} // namespace murivo::metafile
