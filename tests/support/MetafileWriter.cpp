/*
 * Serialises WMF and EMF records by hand. Bytes appends little-endian fields and returns itself
 * for chaining; the bitmap helpers use it to make packed DIBs, and both writers use it to assemble
 * parameters. Every drawing call ends in the writer's basic record function, which adds type and
 * size, appends to m_body and updates the running totals. Those totals are needed in the file
 * header, so finish writes the header last and puts it in front of the body.
 */
#include "tests/support/MetafileWriter.h"

#include <QColor>
#include <QtEndian>

#include <cstring>

namespace murivo::test {

Bytes& Bytes::u8(int v) {
    m_data.append(char(v & 0xFF));
    return *this;
}

// Takes an int and keeps the low 16 bits, so negative values pass as two's complement: -20 is
// stored as 0xFFEC.
Bytes& Bytes::u16(int v) {
    char b[2];
    qToLittleEndian<quint16>(quint16(v), b);
    m_data.append(b, 2);
    return *this;
}

Bytes& Bytes::u32(quint32 v) {
    char b[4];
    qToLittleEndian<quint32>(v, b);
    m_data.append(b, 4);
    return *this;
}

Bytes& Bytes::i32(qint32 v) {
    return u32(quint32(v));
}

// Stores the float's bit pattern, not its rounded value: 1.0 becomes 0x3F800000.
Bytes& Bytes::f32(float v) {
    quint32 bits;
    std::memcpy(&bits, &v, 4);
    return u32(bits);
}

Bytes& Bytes::raw(const QByteArray& bytes) {
    m_data.append(bytes);
    return *this;
}

// Fills up to the next multiple of n, counted from the start of this buffer: 6 bytes padded to 4
// become 8, and 8 stay 8. n must not be zero.
Bytes& Bytes::pad(int n) {
    while (m_data.size() % n != 0) {
        m_data.append('\0');
    }
    return *this;
}

// Puts red in the lowest byte, the reverse of QRgb, and drops alpha: 0xFF112233 becomes
// 0x00332211.
quint32 colourRef(QRgb rgb) {
    return quint32(qRed(rgb)) | (quint32(qGreen(rgb)) << 8) | (quint32(qBlue(rgb)) << 16);
}

namespace {

// A 40-byte BITMAPINFOHEADER, uncompressed. A negative height marks rows stored from the top down.
// The colour count lies at offset 32, where the EMF bitmap records read it back; 3780 pixels per
// metre is about 96 dpi.
Bytes infoHeader(const QImage& image, int bitCount, bool topDown, quint32 colours) {
    Bytes b;
    b.u32(40).i32(image.width()).i32(topDown ? -image.height() : image.height()).u16(1).u16(bitCount);
    b.u32(0).u32(0).u32(3780).u32(3780).u32(colours).u32(0);
    return b;
}

} // namespace

QByteArray dib24(const QImage& image, bool topDown) {
    Bytes b = infoHeader(image, 24, topDown, 0);
    for (int row = 0; row < image.height(); ++row) {
        const int y = topDown ? row : image.height() - 1 - row;
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            b.u8(qBlue(p)).u8(qGreen(p)).u8(qRed(p));
        }
        // Rows must end on a 4-byte boundary. Padding the whole buffer does that because the
        // header's 40 bytes are themselves a multiple of 4; a row of two pixels grows from 6 to 8
        // bytes.
        b.pad(4);
    }
    return b.data();
}

QByteArray dib8(const QImage& image) {
    // Colours enter the table in the order they are met, row by row from the top, until it holds
    // 256.
    QList<QRgb> table;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!table.contains(image.pixel(x, y)) && table.size() < 256) {
                table << image.pixel(x, y);
            }
        }
    }
    Bytes b = infoHeader(image, 8, false, quint32(table.size()));
    for (const QRgb c : table) {
        b.u8(qBlue(c)).u8(qGreen(c)).u8(qRed(c)).u8(0);
    }
    QByteArray rows;
    for (int row = image.height() - 1; row >= 0; --row) {
        Bytes line;
        for (int x = 0; x < image.width(); ++x) {
            // A colour that found no room in the table has index -1, which becomes entry 0.
            line.u8(int(std::max<qsizetype>(0, table.indexOf(image.pixel(x, row)))));
        }
        line.pad(4);
        rows.append(line.data());
    }
    b.raw(rows);
    return b.data();
}

// ---- WMF -----------------------------------------------------------------------------------------------

WmfWriter& WmfWriter::recordBytes(quint16 function, const QByteArray& params) {
    Bytes b;
    // WMF sizes count 16-bit words, so an odd byte count gets a zero byte. The size includes three
    // words for the size and function fields: 4 bytes of parameters make 3 + 2 = 5 words.
    QByteArray padded = params;
    if (padded.size() % 2 != 0) {
        padded.append('\0');
    }
    const qint64 words = 3 + padded.size() / 2;
    b.u32(quint32(words)).u16(function).raw(padded);
    m_body.append(b.data());
    // The file header must state the size of the largest record.
    m_largest = std::max(m_largest, words);
    ++m_records;
    return *this;
}

WmfWriter& WmfWriter::record(quint16 function, const QList<int>& words) {
    Bytes b;
    for (const int w : words) {
        b.u16(w);
    }
    return recordBytes(function, b.data());
}

WmfWriter& WmfWriter::setTextColour(QRgb rgb) {
    return recordBytes(0x0209, Bytes().u32(colourRef(rgb)).data());
}

WmfWriter& WmfWriter::setBkColour(QRgb rgb) {
    return recordBytes(0x0201, Bytes().u32(colourRef(rgb)).data());
}

WmfWriter& WmfWriter::createPen(int style, int width, QRgb colour) {
    // Each create call raises the object count that finish writes into the header, palettes
    // included, since they share the table of slots with pens, brushes and fonts.
    ++m_objects;
    return recordBytes(0x02FA, Bytes().u16(style).u16(width).u16(0).u32(colourRef(colour)).data());
}

WmfWriter& WmfWriter::createBrush(int style, QRgb colour, int hatch) {
    ++m_objects;
    return recordBytes(0x02FC, Bytes().u16(style).u32(colourRef(colour)).u16(hatch).data());
}

WmfWriter& WmfWriter::createFont(int height, const QByteArray& face, int weight, int escapement) {
    ++m_objects;
    Bytes b;
    // The escapement is written twice, the second time as the orientation of the characters.
    b.u16(height).u16(0).u16(escapement).u16(escapement).u16(weight);
    b.u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0);
    // The name ends with a zero byte; recordBytes evens out the length if needed.
    b.raw(face).u8(0);
    return recordBytes(0x02FB, b.data());
}

WmfWriter& WmfWriter::createPalette() {
    ++m_objects;
    return recordBytes(0x00F7, Bytes().u16(0x300).u16(1).u32(0x00FF0000).data());
}

WmfWriter& WmfWriter::pie(QRect box, QPoint start, QPoint end) {
    // WMF stores these parameters last to first compared with the GDI call, hence the end point
    // first and the box's left edge last.
    return record(0x081A,
                  {end.y(), end.x(), start.y(), start.x(), box.bottom(), box.right(), box.top(), box.left()});
}

WmfWriter& WmfWriter::polygon(const QList<QPoint>& points) {
    // Point lists are not reversed: the count comes first, then x before y for each point.
    QList<int> words{int(points.size())};
    for (const QPoint& p : points) {
        words << p.x() << p.y();
    }
    return record(0x0324, words);
}

WmfWriter& WmfWriter::polyline(const QList<QPoint>& points) {
    QList<int> words{int(points.size())};
    for (const QPoint& p : points) {
        words << p.x() << p.y();
    }
    return record(0x0325, words);
}

WmfWriter& WmfWriter::textOut(int x, int y, const QByteArray& text) {
    Bytes b;
    // The position follows the text, so an odd length needs a filler byte to put y on a word
    // boundary. The count stays the unpadded length.
    b.u16(int(text.size())).raw(text).pad(2).u16(y).u16(x);
    return recordBytes(0x0521, b.data());
}

WmfWriter& WmfWriter::extTextOut(int x, int y, const QByteArray& text, int options, QRect rect,
                                 const QList<int>& dx) {
    Bytes b;
    b.u16(y).u16(x).u16(int(text.size())).u16(options);
    // The rectangle is present if the options ask for an opaque (2) or clipped (4) one. The text
    // therefore starts 16 bytes into the parameters with it and 8 without it.
    if (options & 0x6) {
        b.u16(rect.left()).u16(rect.top()).u16(rect.right()).u16(rect.bottom());
    }
    b.raw(text).pad(2);
    for (const int d : dx) {
        b.u16(d);
    }
    return recordBytes(0x0A32, b.data());
}

WmfWriter& WmfWriter::stretchDib(QRect destination, QRect source, const QByteArray& dib, quint32 rop) {
    Bytes b;
    // The zero after the raster operation says that the colour table holds RGB values.
    // dibStretchBlt has no such word, so its bitmap starts at byte 20 of the parameters instead of
    // 22.
    b.u32(rop).u16(0).u16(source.height()).u16(source.width()).u16(source.y()).u16(source.x());
    b.u16(destination.height()).u16(destination.width()).u16(destination.y()).u16(destination.x()).raw(dib);
    return recordBytes(0x0F43, b.data());
}

WmfWriter& WmfWriter::dibStretchBlt(QRect destination, QRect source, const QByteArray& dib, quint32 rop) {
    Bytes b;
    b.u32(rop).u16(source.height()).u16(source.width()).u16(source.y()).u16(source.x());
    b.u16(destination.height()).u16(destination.width()).u16(destination.y()).u16(destination.x()).raw(dib);
    return recordBytes(0x0B41, b.data());
}

WmfWriter& WmfWriter::dibBitBlt(QRect destination, QPoint source, const QByteArray& dib, quint32 rop) {
    Bytes b;
    // One size serves source and destination, as this record does not scale.
    b.u32(rop).u16(source.y()).u16(source.x()).u16(destination.height()).u16(destination.width());
    b.u16(destination.y()).u16(destination.x()).raw(dib);
    return recordBytes(0x0940, b.data());
}

WmfWriter& WmfWriter::setDibToDevice(QPoint destination, QRect source, int rows, const QByteArray& dib) {
    Bytes b;
    // The two zeros are the colour use and the first scan line; rows is the number of scan lines
    // supplied.
    b.u16(0).u16(rows).u16(0).u16(source.y()).u16(source.x()).u16(source.height()).u16(source.width());
    b.u16(destination.y()).u16(destination.x()).raw(dib);
    return recordBytes(0x0D33, b.data());
}

QByteArray WmfWriter::finish() const {
    const QByteArray eof = Bytes().u32(3).u16(0).data();
    Bytes b;
    // The total counts the 9-word header, all records and the 3-word end record, in words. The
    // placeable header stays outside it.
    const qint64 words = 9 + (m_body.size() + eof.size()) / 2;
    b.u16(1).u16(9).u16(0x0300).u32(quint32(words)).u16(m_objects).u32(quint32(m_largest)).u16(0);
    b.raw(m_body).raw(eof);
    return b.data();
}

QByteArray WmfWriter::finishPlaceable(QRect box, int unitsPerInch, bool wrongChecksum) const {
    Bytes header;
    header.u32(0x9AC6CDD7).u16(0).u16(box.left()).u16(box.top()).u16(box.right()).u16(box.bottom());
    header.u16(unitsPerInch).u32(0);
    quint16 checksum = 0;
    // The checksum is the XOR of the ten 16-bit words before it, which are the 20 bytes written so
    // far. The wrong variant flips some bits and so differs from the right one.
    for (qsizetype i = 0; i < 10; ++i) {
        checksum ^= qFromLittleEndian<quint16>(header.data().constData() + 2 * i);
    }
    header.u16(wrongChecksum ? checksum ^ 0x5A5A : checksum);
    return header.data() + finish();
}

// ---- EMF -----------------------------------------------------------------------------------------------

EmfWriter::EmfWriter(QSize pixels)
    : m_bounds(QPoint(0, 0), pixels)
    , m_frame(QPoint(0, 0), QPoint(pixels.width() * 25 - 1, pixels.height() * 25 - 1)) {}

// May come before or after the drawing calls, as the header is written in finish. It replaces the
// constructor's values, where 120 x 90 pixels give a frame ending at 2999, 2249.
EmfWriter& EmfWriter::setHeader(QRect bounds, QRect frame, QSize devicePixels, QSize deviceMillimetres) {
    m_bounds = bounds;
    m_frame = frame;
    m_devicePixels = devicePixels;
    m_deviceMillimetres = deviceMillimetres;
    return *this;
}

EmfWriter& EmfWriter::record(quint32 type, const QByteArray& params) {
    Bytes p;
    // EMF sizes count bytes and must be multiples of 4. The 8 added below are the type and size
    // fields, so 16 bytes of parameters make a record of 24.
    p.raw(params).pad(4);
    Bytes b;
    b.u32(type).u32(quint32(8 + p.size())).raw(p.data());
    m_body.append(b.data());
    ++m_records;
    return *this;
}

EmfWriter& EmfWriter::words(quint32 type, const QList<qint32>& values) {
    Bytes b;
    for (const qint32 v : values) {
        b.i32(v);
    }
    return record(type, b.data());
}

EmfWriter& EmfWriter::setWorldTransform(const QTransform& t) {
    Bytes b;
    // The order is that of the XFORM structure, the linear part before the translation.
    // Perspective terms of the QTransform are not stored.
    b.f32(float(t.m11()))
        .f32(float(t.m12()))
        .f32(float(t.m21()))
        .f32(float(t.m22()))
        .f32(float(t.dx()))
        .f32(float(t.dy()));
    return record(35, b.data());
}

EmfWriter& EmfWriter::modifyWorldTransform(const QTransform& t, int mode) {
    Bytes b;
    b.f32(float(t.m11()))
        .f32(float(t.m12()))
        .f32(float(t.m21()))
        .f32(float(t.m22()))
        .f32(float(t.dx()))
        .f32(float(t.dy()));
    b.u32(quint32(mode));
    return record(36, b.data());
}

EmfWriter& EmfWriter::createPen(quint32 index, int style, int width, QRgb colour) {
    // The header needs the size of the handle table, which is the highest index plus one because
    // entry 0 is reserved. Index 3 makes it at least 4, even if lower ones were never used.
    m_handles = std::max(m_handles, index + 1);
    return words(38, {qint32(index), style, width, 0, qint32(colourRef(colour))});
}

EmfWriter& EmfWriter::createBrush(quint32 index, int style, QRgb colour, int hatch) {
    m_handles = std::max(m_handles, index + 1);
    return words(39, {qint32(index), style, qint32(colourRef(colour)), hatch});
}

EmfWriter& EmfWriter::createFont(quint32 index, int height, const QString& face, int weight) {
    m_handles = std::max(m_handles, index + 1);
    Bytes b;
    b.u32(index).i32(height).i32(0).i32(0).i32(0).i32(weight);
    b.u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0);
    // The name field always has 32 UTF-16 units: shorter names are filled with zeros, longer ones
    // cut. Up to 31 units leave a closing zero.
    for (int i = 0; i < 32; ++i) {
        b.u16(i < face.size() ? face[i].unicode() : 0);
    }
    return record(82, b.data());
}

EmfWriter& EmfWriter::pie(QRect box, QPoint start, QPoint end) {
    return words(47,
                 {box.left(), box.top(), box.right(), box.bottom(), start.x(), start.y(), end.x(), end.y()});
}

namespace {

// Bounds left at zero, the point count, then the points. small must match the record type: the
// types ending in 16 hold 16-bit coordinates, so three points take 20 + 12 bytes instead of 20 +
// 24.
QByteArray pointsRecord(const QList<QPoint>& points, bool small) {
    Bytes b;
    b.i32(0).i32(0).i32(0).i32(0).u32(quint32(points.size()));
    for (const QPoint& p : points) {
        if (small) {
            b.u16(p.x()).u16(p.y());
        } else {
            b.i32(p.x()).i32(p.y());
        }
    }
    return b.data();
}

} // namespace

EmfWriter& EmfWriter::polygon(const QList<QPoint>& points) {
    return record(3, pointsRecord(points, false));
}

EmfWriter& EmfWriter::polygon16(const QList<QPoint>& points) {
    return record(86, pointsRecord(points, true));
}

EmfWriter& EmfWriter::polyBezier16(const QList<QPoint>& points) {
    return record(85, pointsRecord(points, true));
}

EmfWriter& EmfWriter::polyPolygon16(const QList<QList<QPoint>>& polygons) {
    Bytes b;
    qsizetype total = 0;
    for (const auto& polygon : polygons) {
        total += polygon.size();
    }
    // All the polygon sizes come before the first point. A triangle and a square give 2 polygons,
    // 7 points, then 3, 4 and the seven points in turn.
    b.i32(0).i32(0).i32(0).i32(0).u32(quint32(polygons.size())).u32(quint32(total));
    for (const auto& polygon : polygons) {
        b.u32(quint32(polygon.size()));
    }
    for (const auto& polygon : polygons) {
        for (const QPoint& p : polygon) {
            b.u16(p.x()).u16(p.y());
        }
    }
    return record(91, b.data());
}

EmfWriter& EmfWriter::extTextOutW(QPoint at, const QString& text, int options, QRect rect,
                                  const QList<int>& dx) {
    // bounds, graphics mode, scales, then EMRTEXT; the string and the advances follow at offsets 76 and
    // after the string.
    const qint64 stringAt = 76;
    // Rounds up to 4 bytes and must agree with the pad(4) after the string, or dxAt would miss the
    // advances. Five characters take 10 bytes, rounded to 12, so the advances start at 88.
    const qint64 stringBytes = (text.size() * 2 + 3) / 4 * 4;
    const qint64 dxAt = dx.isEmpty() ? 0 : stringAt + stringBytes;
    Bytes b;
    b.i32(0).i32(0).i32(-1).i32(-1).u32(1).f32(1).f32(1);
    b.i32(at.x()).i32(at.y()).u32(quint32(text.size())).u32(quint32(stringAt)).u32(quint32(options));
    b.i32(rect.left()).i32(rect.top()).i32(rect.right()).i32(rect.bottom()).u32(quint32(dxAt));
    for (const QChar c : text) {
        b.u16(c.unicode());
    }
    b.pad(4);
    for (const int d : dx) {
        b.i32(d);
    }
    return record(84, b.data());
}

EmfWriter& EmfWriter::stretchDibits(QRect destination, QRect source, const QByteArray& dib, quint32 rop) {
    // The BITMAPINFOHEADER (no colour table for 24 bits) is at offset 80, the bits after it.
    const quint32 infoBytes = quint32(dib.size() >= 40 ? 40 : dib.size());
    const quint32 tableBytes =
        dib.size() >= 40 ? quint32(qFromLittleEndian<quint32>(dib.constData() + 32) * 4) : 0;
    // Header and colour table together; what remains of the DIB is pixel data. With 8 table
    // entries this is 40 + 32 = 72, which puts the bits at 80 + 72 = 152.
    const quint32 cbBmi = infoBytes + tableBytes;
    Bytes b;
    b.i32(0).i32(0).i32(-1).i32(-1).i32(destination.x()).i32(destination.y());
    b.i32(source.x()).i32(source.y()).i32(source.width()).i32(source.height());
    // Offsets count from the start of the record, including the 8 bytes that record adds: 8 + 72
    // bytes of fixed fields are the 80 here. Adding a field would shift it.
    b.u32(80).u32(cbBmi).u32(80 + cbBmi).u32(quint32(dib.size()) - cbBmi).u32(0).u32(rop);
    b.i32(destination.width()).i32(destination.height()).raw(dib);
    return record(81, b.data());
}

EmfWriter& EmfWriter::bitBlt(QRect destination, QPoint source, const QByteArray& dib, quint32 rop) {
    // Reads the colour count from the header without a length check, so dib must hold a full
    // 40-byte header.
    const quint32 tableBytes = quint32(qFromLittleEndian<quint32>(dib.constData() + 32) * 4);
    const quint32 cbBmi = 40 + tableBytes;
    Bytes b;
    b.i32(0).i32(0).i32(-1).i32(-1).i32(destination.x()).i32(destination.y());
    b.i32(destination.width()).i32(destination.height()).u32(rop).i32(source.x()).i32(source.y());
    b.f32(1).f32(0).f32(0).f32(1).f32(0).f32(0).u32(0xFFFFFF).u32(0);
    // The fixed part is longer than in stretchDibits, with a transform and a background colour, so
    // the bitmap starts at 100.
    b.u32(100).u32(cbBmi).u32(100 + cbBmi).u32(quint32(dib.size()) - cbBmi).raw(dib);
    return record(76, b.data());
}

EmfWriter& EmfWriter::emfPlusFill(QRgb colour, QSize size) {
    Bytes plus;
    // EmfPlusHeader: type, flags, size, data size, version, EMF+ flags, dpi x, dpi y.
    plus.u16(0x4001).u16(1).u32(28).u32(16).u32(0xDBC01002).u32(1).u32(96).u32(96);
    // EmfPlusFillRects with a solid colour (flag 0x8000): brush colour, count, one rectangle.
    plus.u16(0x400A).u16(0x8000).u32(12 + 4 + 4 + 16).u32(4 + 4 + 16);
    // EMF+ colours are ARGB with blue lowest, so the QRgb goes in without colourRef; alpha is
    // forced to opaque.
    plus.u32(0xFF000000u | (colour & 0xFFFFFF)).u32(1).i32(0).i32(0).i32(size.width()).i32(size.height());
    // EmfPlusGetDC: the ordinary records that follow draw too.
    plus.u16(0x4004).u16(0).u32(12).u32(0);
    Bytes b;
    // The length covers the 4-byte "EMF+" mark and the three records: 4 + 28 + 36 + 12 = 80. A
    // player that knows no EMF+ skips all this as a comment.
    b.u32(quint32(4 + plus.size())).u32(0x2B464D45).raw(plus.data());
    return record(70, b.data());
}

QByteArray EmfWriter::finish() const {
    const QByteArray eof = Bytes().u32(14).u32(20).u32(0).u32(16).u32(20).data();
    Bytes header;
    // The 88 bytes are the header record itself, whose length is also stated in its second field.
    // A file with no drawing records has 88 + 20 = 108 bytes.
    const quint32 total = quint32(88 + m_body.size() + eof.size());
    header.u32(1).u32(88);
    header.i32(m_bounds.left()).i32(m_bounds.top()).i32(m_bounds.right()).i32(m_bounds.bottom());
    header.i32(m_frame.left()).i32(m_frame.top()).i32(m_frame.right()).i32(m_frame.bottom());
    // The record count adds the header and the end record to those counted in record.
    header.u32(0x464D4520).u32(0x10000).u32(total).u32(quint32(m_records + 2)).u16(int(m_handles)).u16(0);
    header.u32(0).u32(0).u32(0);
    header.i32(m_devicePixels.width()).i32(m_devicePixels.height());
    header.i32(m_deviceMillimetres.width()).i32(m_deviceMillimetres.height());
    return header.data() + m_body + eof;
}

} // namespace murivo::test
