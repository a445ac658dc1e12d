#pragma once

// Writers of small Windows metafiles and enhanced metafiles, record by record, for the tests of the
// metafile players and for the fixture files the fuzzer starts from.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTransform>

namespace murivo::test {

// Little-endian bytes.
class Bytes {
public:
    Bytes& u8(int v);
    Bytes& u16(int v);
    Bytes& u32(quint32 v);
    Bytes& i32(qint32 v);
    Bytes& f32(float v);
    Bytes& raw(const QByteArray& bytes);
    // Pads with zero bytes to a multiple of n.
    Bytes& pad(int n);
    const QByteArray& data() const { return m_data; }
    qsizetype size() const { return m_data.size(); }

private:
    QByteArray m_data;
};

constexpr quint32 srcCopy = 0x00CC0020;

// GDI constants the records carry.
constexpr int psSolid = 0;
constexpr int psNull = 5;
constexpr int bsSolid = 0;
constexpr int bsNull = 1;
constexpr int bsHatched = 2;
constexpr int hsCross = 4;
constexpr int transparent = 1;
constexpr int opaque = 2;
constexpr quint32 stock = 0x80000000u;

// Colours as the players' pictures hold them (0xRRGGBB).
constexpr QRgb red = 0xFF0000;
constexpr QRgb green = 0x00FF00;
constexpr QRgb blue = 0x0000FF;
constexpr QRgb yellow = 0xFFFF00;
constexpr QRgb white = 0xFFFFFF;
constexpr QRgb black = 0x000000;
constexpr QRgb cyan = 0x00FFFF;
constexpr QRgb magenta = 0xFF00FF;

// A 24-bit DIB (BITMAPINFOHEADER and rows, bottom row first unless topDown) of an image.
QByteArray dib24(const QImage& image, bool topDown = false);
// An 8-bit DIB with a colour table of the image's colours (at most 256).
QByteArray dib8(const QImage& image);

// A COLORREF of a colour.
quint32 colourRef(QRgb rgb);

class WmfWriter {
public:
    // One record: its function and parameters (16-bit words unless bytes are given).
    WmfWriter& record(quint16 function, const QList<int>& words);
    WmfWriter& recordBytes(quint16 function, const QByteArray& params);

    WmfWriter& setWindowOrg(int x, int y) { return record(0x020B, {y, x}); }
    WmfWriter& setWindowExt(int w, int h) { return record(0x020C, {h, w}); }
    WmfWriter& setViewportOrg(int x, int y) { return record(0x020D, {y, x}); }
    WmfWriter& setViewportExt(int w, int h) { return record(0x020E, {h, w}); }
    WmfWriter& setMapMode(int mode) { return record(0x0103, {mode}); }
    WmfWriter& setBkMode(int mode) { return record(0x0102, {mode}); }
    WmfWriter& setRop2(int rop) { return record(0x0104, {rop}); }
    WmfWriter& setPolyFillMode(int mode) { return record(0x0106, {mode}); }
    WmfWriter& setTextAlign(int align) { return record(0x012E, {align}); }
    WmfWriter& setTextColour(QRgb rgb);
    WmfWriter& setBkColour(QRgb rgb);
    WmfWriter& saveDc() { return record(0x001E, {}); }
    WmfWriter& restoreDc(int which) { return record(0x0127, {which}); }
    WmfWriter& createPen(int style, int width, QRgb colour);
    WmfWriter& createBrush(int style, QRgb colour, int hatch = 0);
    WmfWriter& createFont(int height, const QByteArray& face, int weight = 400, int escapement = 0);
    WmfWriter& createPalette();
    WmfWriter& selectObject(int index) { return record(0x012D, {index}); }
    WmfWriter& deleteObject(int index) { return record(0x01F0, {index}); }
    WmfWriter& rectangle(int l, int t, int r, int b) { return record(0x041B, {b, r, t, l}); }
    WmfWriter& ellipse(int l, int t, int r, int b) { return record(0x0418, {b, r, t, l}); }
    WmfWriter& moveTo(int x, int y) { return record(0x0214, {y, x}); }
    WmfWriter& lineTo(int x, int y) { return record(0x0213, {y, x}); }
    // box is left, top, right, bottom as GDI takes them (QRect's right() and bottom()).
    WmfWriter& pie(QRect box, QPoint start, QPoint end);
    WmfWriter& polygon(const QList<QPoint>& points);
    WmfWriter& polyline(const QList<QPoint>& points);
    WmfWriter& textOut(int x, int y, const QByteArray& text);
    WmfWriter& extTextOut(int x, int y, const QByteArray& text, int options = 0, QRect rect = {},
                          const QList<int>& dx = {});
    WmfWriter& intersectClipRect(int l, int t, int r, int b) { return record(0x0416, {b, r, t, l}); }
    WmfWriter& excludeClipRect(int l, int t, int r, int b) { return record(0x0415, {b, r, t, l}); }
    // StretchDIBits of a DIB's source rectangle (counted from its bottom row) into a logical rectangle.
    WmfWriter& stretchDib(QRect destination, QRect source, const QByteArray& dib, quint32 rop = srcCopy);
    WmfWriter& dibStretchBlt(QRect destination, QRect source, const QByteArray& dib, quint32 rop = srcCopy);
    WmfWriter& dibBitBlt(QRect destination, QPoint source, const QByteArray& dib, quint32 rop = srcCopy);
    // SetDIBitsToDevice of a whole DIB's rows, unscaled; the source is counted from its bottom row.
    WmfWriter& setDibToDevice(QPoint destination, QRect source, int rows, const QByteArray& dib);

    // The metafile: METAHEADER, records, META_EOF.
    QByteArray finish() const;
    // With the placeable header before it; a wrong checksum on request.
    QByteArray finishPlaceable(QRect box, int unitsPerInch, bool wrongChecksum = false) const;
    qsizetype recordCount() const { return m_records; }

private:
    QByteArray m_body;
    qsizetype m_records = 0;
    qint64 m_largest = 3;
    int m_objects = 0;
};

class EmfWriter {
public:
    // A picture of the frame's size in pixels on a reference device of 4 pixels per millimetre; bounds,
    // device and millimetres can be set for the natural-size tests.
    explicit EmfWriter(QSize pixels = QSize(100, 100));
    EmfWriter& setHeader(QRect bounds, QRect frame, QSize devicePixels, QSize deviceMillimetres);

    // One record: its type and the parameters after type and size, padded to four bytes.
    EmfWriter& record(quint32 type, const QByteArray& params);
    EmfWriter& words(quint32 type, const QList<qint32>& values);

    EmfWriter& setMapMode(int mode) { return words(17, {mode}); }
    EmfWriter& setWindowExt(int w, int h) { return words(9, {w, h}); }
    EmfWriter& setWindowOrg(int x, int y) { return words(10, {x, y}); }
    EmfWriter& setViewportExt(int w, int h) { return words(11, {w, h}); }
    EmfWriter& setViewportOrg(int x, int y) { return words(12, {x, y}); }
    EmfWriter& setBkMode(int mode) { return words(18, {mode}); }
    EmfWriter& setRop2(int rop) { return words(20, {rop}); }
    EmfWriter& setTextAlign(int align) { return words(22, {align}); }
    EmfWriter& setArcDirection(int direction) { return words(57, {direction}); }
    EmfWriter& setTextColour(QRgb rgb) { return words(24, {qint32(colourRef(rgb))}); }
    EmfWriter& setBkColour(QRgb rgb) { return words(25, {qint32(colourRef(rgb))}); }
    EmfWriter& saveDc() { return words(33, {}); }
    EmfWriter& restoreDc(int which) { return words(34, {which}); }
    EmfWriter& setWorldTransform(const QTransform& t);
    EmfWriter& modifyWorldTransform(const QTransform& t, int mode);
    EmfWriter& createPen(quint32 index, int style, int width, QRgb colour);
    EmfWriter& createBrush(quint32 index, int style, QRgb colour, int hatch = 0);
    EmfWriter& createFont(quint32 index, int height, const QString& face, int weight = 400);
    EmfWriter& selectObject(quint32 index) { return words(37, {qint32(index)}); }
    EmfWriter& deleteObject(quint32 index) { return words(40, {qint32(index)}); }
    EmfWriter& rectangle(int l, int t, int r, int b) { return words(43, {l, t, r, b}); }
    EmfWriter& ellipse(int l, int t, int r, int b) { return words(42, {l, t, r, b}); }
    // box is left, top, right, bottom as GDI takes them (QRect's right() and bottom()).
    EmfWriter& pie(QRect box, QPoint start, QPoint end);
    EmfWriter& moveTo(int x, int y) { return words(27, {x, y}); }
    EmfWriter& lineTo(int x, int y) { return words(54, {x, y}); }
    EmfWriter& polygon(const QList<QPoint>& points);
    EmfWriter& polygon16(const QList<QPoint>& points);
    EmfWriter& polyBezier16(const QList<QPoint>& points);
    EmfWriter& polyPolygon16(const QList<QList<QPoint>>& polygons);
    EmfWriter& beginPath() { return words(59, {}); }
    EmfWriter& endPath() { return words(60, {}); }
    EmfWriter& fillPath() { return words(62, {0, 0, 0, 0}); }
    EmfWriter& strokePath() { return words(64, {0, 0, 0, 0}); }
    EmfWriter& selectClipPath(int mode) { return words(67, {mode}); }
    EmfWriter& intersectClipRect(int l, int t, int r, int b) { return words(30, {l, t, r, b}); }
    EmfWriter& excludeClipRect(int l, int t, int r, int b) { return words(29, {l, t, r, b}); }
    EmfWriter& extTextOutW(QPoint at, const QString& text, int options = 0, QRect rect = {},
                           const QList<int>& dx = {});
    // StretchDIBits of a DIB's source rectangle (counted from its bottom row) into a logical rectangle.
    EmfWriter& stretchDibits(QRect destination, QRect source, const QByteArray& dib, quint32 rop = srcCopy);
    EmfWriter& bitBlt(QRect destination, QPoint source, const QByteArray& dib, quint32 rop = srcCopy);
    // A comment record carrying EMF+ records: a header and a FillRects of the whole picture in a colour.
    EmfWriter& emfPlusFill(QRgb colour, QSize size);

    QByteArray finish() const;

private:
    QRect m_bounds;
    QRect m_frame;
    QSize m_devicePixels{1000, 1000};
    QSize m_deviceMillimetres{250, 250};
    QByteArray m_body;
    qsizetype m_records = 0;
    quint32 m_handles = 1;
};

} // namespace murivo::test
