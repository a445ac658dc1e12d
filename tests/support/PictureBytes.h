#pragma once

// Picture files put together byte by byte, for tests that need a file no encoder writes: headers that
// declare sizes beyond the limits, chunks that point past the end, absurd counts.
#include <QByteArray>
#include <QtEndian>

#include <initializer_list>

namespace murivo::test {

inline QByteArray le16(std::initializer_list<int> values) {
    QByteArray out;
    for (const int v : values) {
        char bytes[2];
        qToLittleEndian<quint16>(quint16(v), bytes);
        out.append(bytes, 2);
    }
    return out;
}

inline QByteArray le32(std::initializer_list<qint64> values) {
    QByteArray out;
    for (const qint64 v : values) {
        char bytes[4];
        qToLittleEndian<quint32>(quint32(v), bytes);
        out.append(bytes, 4);
    }
    return out;
}

inline QByteArray be32(std::initializer_list<qint64> values) {
    QByteArray out;
    for (const qint64 v : values) {
        char bytes[4];
        qToBigEndian<quint32>(quint32(v), bytes);
        out.append(bytes, 4);
    }
    return out;
}

inline QByteArray be16(int value) {
    char bytes[2];
    qToBigEndian<quint16>(quint16(value), bytes);
    return QByteArray(bytes, 2);
}

// The CRC-32 of PNG chunks (and zlib).
inline quint32 crc32Of(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : data) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// ---- PNG ----
inline QByteArray pngChunk(const QByteArray& type, const QByteArray& data) {
    return be32({data.size()}) + type + data + be32({crc32Of(type + data)});
}

// A PNG stream of an 8-bit grey picture: the header declaring the size, the chunks given, the data, the end.
inline QByteArray pngStream(qint64 width, qint64 height, const QByteArray& idat,
                            const QByteArray& extraChunks) {
    const QByteArray ihdr = be32({width, height}) + QByteArray::fromHex("0800000000");
    return QByteArray::fromHex("89504e470d0a1a0a") + pngChunk("IHDR", ihdr) + extraChunks +
           pngChunk("IDAT", idat) + pngChunk("IEND", {});
}

// A PNG that declares a size but holds one black pixel of data: refused or cut short when decoded.
inline QByteArray pngDeclaring(qint64 width, qint64 height, const QByteArray& extraChunks = {}) {
    // zlib: one stored block of two bytes (filter 0, pixel 0) and its Adler-32.
    return pngStream(width, height, QByteArray::fromHex("7801010200fdff000000020001"), extraChunks);
}

// A whole black grey PNG of that size.
inline QByteArray pngBlack(qint64 width, qint64 height) {
    const QByteArray rows(qsizetype((width + 1) * height), '\0'); // each row: filter 0, then its pixels
    return pngStream(width, height, qCompress(rows).mid(4), {});  // qCompress puts the length first
}

// ---- bitmaps ----
// A BITMAPINFOHEADER (40 bytes).
inline QByteArray dibHeader(qint64 width, qint64 height, int bits, qint64 compression = 0) {
    return le32({40, width, height}) + le16({1, bits}) + le32({compression, 0, 2835, 2835, 0, 0});
}

// A bitmap file of that header and the pixel bytes given (however many the header would need).
inline QByteArray bmpOf(const QByteArray& dib, const QByteArray& pixels = QByteArray(16, '\0')) {
    return "BM" + le32({14 + dib.size() + pixels.size(), 0, 14 + dib.size()}) + dib + pixels;
}

// A bitmap file of that header, its colour table and the pixel bytes (or run-length codes) after it.
inline QByteArray bmpWithColours(const QByteArray& dib, const QByteArray& colours, const QByteArray& pixels) {
    return "BM" +
           le32({14 + dib.size() + colours.size() + pixels.size(), 0, 14 + dib.size() + colours.size()}) +
           dib + colours + pixels;
}

// ---- icons ----
// A one-image icon file holding the image bytes given (a PNG stream or a bitmap header and its rows).
inline QByteArray icoHolding(const QByteArray& image, int width = 16, int height = 16) {
    QByteArray entry;
    entry.append(char(width % 256)).append(char(height % 256)).append('\0').append('\0');
    entry += le16({1, 32}) + le32({image.size(), 22});
    return le16({0, 1, 1}) + entry + image;
}

// ---- RIFF ----
inline QByteArray riffChunk(const QByteArray& id, const QByteArray& data) {
    QByteArray out = id + le32({data.size()}) + data;
    if (data.size() % 2 != 0) {
        out.append('\0');
    }
    return out;
}

// An animated cursor of the frames given (whole icon files when flags has bit 0, else bare bitmaps).
inline QByteArray aniOfFrames(const QList<QByteArray>& frames, quint32 flags = 1) {
    const QByteArray anih = le32({36, frames.size(), frames.size(), 0, 0, 0, 0, 10, flags});
    QByteArray fram = "fram";
    for (const QByteArray& frame : frames) {
        fram += riffChunk("icon", frame);
    }
    const QByteArray body = "ACON" + riffChunk("anih", anih) + riffChunk("LIST", fram);
    return "RIFF" + le32({body.size()}) + body;
}

} // namespace murivo::test
