// Enhanced metafiles: records of (type, size in bytes, parameters), the first an ENHMETAHEADER, the last
// EMR_EOF. Sizes are multiples of four; coordinates are 32-bit (16-bit in the *16 records). EMF+ records
// travel in comment records and are skipped, so a dual file draws from its ordinary records.
#include "picture/limits/PictureLimits.h"
#include "picture/metafile/GdiCanvas.h"
#include "picture/metafile/MetafileDib.h"
#include "picture/metafile/Metafiles.h"

#include <QtEndian>

#include <cmath>
#include <new>
#include <optional>

namespace murivo {

namespace {

using namespace metafile;

constexpr quint32 emfSignature = 0x464D4520; // " EMF"
// The fixed fields that readHeader() reads end with the device's height in millimetres at bytes 84
// to 87, so a shorter header could not supply them all.
constexpr qint64 headerMinimum = 88;

enum : quint32 {
    EMR_HEADER = 1,
    EMR_POLYBEZIER = 2,
    EMR_POLYGON = 3,
    EMR_POLYLINE = 4,
    EMR_POLYBEZIERTO = 5,
    EMR_POLYLINETO = 6,
    EMR_POLYPOLYLINE = 7,
    EMR_POLYPOLYGON = 8,
    EMR_SETWINDOWEXTEX = 9,
    EMR_SETWINDOWORGEX = 10,
    EMR_SETVIEWPORTEXTEX = 11,
    EMR_SETVIEWPORTORGEX = 12,
    EMR_EOF = 14,
    EMR_SETPIXELV = 15,
    EMR_SETMAPMODE = 17,
    EMR_SETBKMODE = 18,
    EMR_SETPOLYFILLMODE = 19,
    EMR_SETROP2 = 20,
    EMR_SETSTRETCHBLTMODE = 21,
    EMR_SETTEXTALIGN = 22,
    EMR_SETTEXTCOLOR = 24,
    EMR_SETBKCOLOR = 25,
    EMR_OFFSETCLIPRGN = 26,
    EMR_MOVETOEX = 27,
    EMR_EXCLUDECLIPRECT = 29,
    EMR_INTERSECTCLIPRECT = 30,
    EMR_SCALEVIEWPORTEXTEX = 31,
    EMR_SCALEWINDOWEXTEX = 32,
    EMR_SAVEDC = 33,
    EMR_RESTOREDC = 34,
    EMR_SETWORLDTRANSFORM = 35,
    EMR_MODIFYWORLDTRANSFORM = 36,
    EMR_SELECTOBJECT = 37,
    EMR_CREATEPEN = 38,
    EMR_CREATEBRUSHINDIRECT = 39,
    EMR_DELETEOBJECT = 40,
    EMR_ANGLEARC = 41,
    EMR_ELLIPSE = 42,
    EMR_RECTANGLE = 43,
    EMR_ROUNDRECT = 44,
    EMR_ARC = 45,
    EMR_CHORD = 46,
    EMR_PIE = 47,
    EMR_CREATEPALETTE = 49,
    EMR_LINETO = 54,
    EMR_ARCTO = 55,
    EMR_POLYDRAW = 56,
    EMR_SETARCDIRECTION = 57,
    EMR_BEGINPATH = 59,
    EMR_ENDPATH = 60,
    EMR_CLOSEFIGURE = 61,
    EMR_FILLPATH = 62,
    EMR_STROKEANDFILLPATH = 63,
    EMR_STROKEPATH = 64,
    EMR_FLATTENPATH = 65,
    EMR_WIDENPATH = 66,
    EMR_SELECTCLIPPATH = 67,
    EMR_ABORTPATH = 68,
    EMR_GDICOMMENT = 70,
    EMR_FILLRGN = 71,
    EMR_INVERTRGN = 73,
    EMR_PAINTRGN = 74,
    EMR_EXTSELECTCLIPRGN = 75,
    EMR_BITBLT = 76,
    EMR_STRETCHBLT = 77,
    EMR_MASKBLT = 78,
    EMR_SETDIBITSTODEVICE = 80,
    EMR_STRETCHDIBITS = 81,
    EMR_EXTCREATEFONTINDIRECTW = 82,
    EMR_EXTTEXTOUTA = 83,
    EMR_EXTTEXTOUTW = 84,
    EMR_POLYBEZIER16 = 85,
    EMR_POLYGON16 = 86,
    EMR_POLYLINE16 = 87,
    EMR_POLYBEZIERTO16 = 88,
    EMR_POLYLINETO16 = 89,
    EMR_POLYPOLYLINE16 = 90,
    EMR_POLYPOLYGON16 = 91,
    EMR_POLYDRAW16 = 92,
    EMR_CREATEMONOBRUSH = 93,
    EMR_CREATEDIBPATTERNBRUSHPT = 94,
    EMR_EXTCREATEPEN = 95,
    EMR_POLYTEXTOUTA = 96,
    EMR_POLYTEXTOUTW = 97,
    EMR_CREATECOLORSPACE = 99,
    EMR_DELETECOLORSPACE = 101,
    EMR_SMALLTEXTOUT = 108,
    EMR_ALPHABLEND = 114,
    EMR_TRANSPARENTBLT = 116,
    EMR_GRADIENTFILL = 118,
    EMR_CREATECOLORSPACEW = 122,
};

// SRCCOPY, the plain copy, passed for the bitmap records that are drawn without a raster operation
// of their own.
constexpr quint32 srcCopy = 0x00CC0020;
constexpr quint32 etoPdy = 0x2000;

// Plays the records of one file in order onto a GdiCanvas, which play() creates once readHeader()
// has worked out the size. The second play() decodes one record's parameters and calls the canvas
// or sets fields of its DcState. Pens, brushes and fonts go into m_objects under the index the
// file gives them and take effect when a later record selects them. Offsets into a RecordView
// count from the record's start, where type and size fill the first eight bytes, so parameters
// begin at 8. The player keeps a reference to the data, which must outlive it.
class EmfPlayer {
public:
    EmfPlayer(const QByteArray& data, const QString& fileName)
        : m_data(data)
        , m_fileName(fileName) {}

    // Steps from record to record by the size each one gives, until EMR_EOF or until the data ends
    // exactly at the length the header declares. Here at is the byte offset of the current record,
    // and number counts from 1 for the messages. The header is walked as the first record too, and
    // the other play() does nothing with it.
    QImage play() {
        const DeviceSetup setup = readHeader();
        // The canvas takes its size and scale from the header, so m_canvas is empty until here,
        // and the methods that draw or charge points may not run earlier.
        m_canvas.emplace(setup, m_fileName);
        m_canvas->setInclusiveBoxes(true);
        const qint64 size = m_data.size();
        qint64 at = 0;
        for (qint64 number = 1;; ++number) {
            if (at == size) {
                // Without EMR_EOF the file must at least be as long as its header says.
                if (m_declaredBytes == size) {
                    break;
                }
                fail(QStringLiteral("the file is truncated (it ends before its last record)"));
            }
            // Type and size take eight bytes; without this check, reading them could run past the
            // end of the data.
            if (size - at < 8) {
                fail(QStringLiteral("the file is truncated (record %1 at byte %2 is cut off)")
                         .arg(number)
                         .arg(at));
            }
            const quint32 type = u32(at);
            const qint64 bytes = u32(at + 4);
            // The lower limit also guarantees progress: with a size of 0, at would stand still and
            // the same record would be played again and again until maxRecords.
            if (bytes < 8 || bytes % 4 != 0) {
                fail(QStringLiteral("record %1 at byte %2 has an invalid size (%3 bytes)")
                         .arg(number)
                         .arg(at)
                         .arg(bytes));
            }
            // Must come before the RecordView is made, so that the view does not reach beyond the
            // data.
            if (bytes > size - at) {
                fail(QStringLiteral("the file is truncated (record %1 at byte %2 runs past the end)")
                         .arg(number)
                         .arg(at));
            }
            // The header counts towards the limit, and so does EMR_EOF, because this check comes
            // before the test for it.
            if (number > maxRecords) {
                fail(QStringLiteral("it has more than %1 records").arg(maxRecords));
            }
            // Bytes after EMR_EOF are not looked at, and the length declared in the header is not
            // compared on this way out.
            if (type == EMR_EOF) {
                break;
            }
            try {
                // Code that decodes a record throws Damaged with just the reason. The record's
                // number, position and type are known here, so they are added here.
                play(type, RecordView(m_data.constData() + at, qsizetype(bytes)));
            } catch (const Damaged& damaged) {
                fail(QStringLiteral("record %1 at byte %2 (type %3) is damaged: %4")
                         .arg(number)
                         .arg(at)
                         .arg(type)
                         .arg(damaged.why));
            }
            at += bytes;
        }
        // Reached only when the records ended properly; every failure above throws, so a damaged
        // file gives no half-drawn picture.
        return m_canvas->finish();
    }

private:
    // Callers rely on this not returning: after the last branch of readHeader() the width and
    // height would otherwise still be 0.
    [[noreturn]] void fail(const QString& why) const { failFile(m_fileName, why); }

    // Neither reader checks its range. Callers first make sure that four bytes are left at the
    // offset, as play() and readHeader() do.
    quint32 u32(qint64 at) const { return qFromLittleEndian<quint32>(m_data.constData() + at); }
    qint32 i32(qint64 at) const { return qFromLittleEndian<qint32>(m_data.constData() + at); }

    // The natural size: rclFrame (0.01 mm, inclusive) in the reference device's pixels, or rclBounds
    // (device pixels, inclusive) when the frame is empty or the device sizes are unusable. Sizes are
    // rounded to the nearest pixel, at least one.
    DeviceSetup readHeader() {
        const qint64 size = m_data.size();
        // The length is tested first, so the reads after it, and all the fixed fields below, lie
        // inside the data.
        if (size < headerMinimum || u32(0) != EMR_HEADER || u32(40) != emfSignature) {
            fail(QStringLiteral("it is not an enhanced metafile (no valid header)"));
        }
        const qint64 headerBytes = u32(4);
        if (headerBytes < headerMinimum || headerBytes % 4 != 0 || headerBytes > size) {
            fail(QStringLiteral("it is not an enhanced metafile (no valid header)"));
        }
        // Kept for play(), which compares it with the real length when the records run out without
        // EMR_EOF.
        m_declaredBytes = u32(48);
        // Held in 64 bits so that the differences below cannot overflow: 2147483647 -
        // (-2147483648) + 1 is 4294967296, too much for 32 bits.
        const qint64 boundsLeft = i32(8), boundsTop = i32(12), boundsRight = i32(16), boundsBottom = i32(20);
        const qint64 frameLeft = i32(24), frameTop = i32(28), frameRight = i32(32), frameBottom = i32(36);
        const qint64 deviceX = i32(72), deviceY = i32(76), mmX = i32(80), mmY = i32(84);

        DeviceSetup setup;
        // All four must be positive: the millimetres are divisors, and a zero or negative pixel
        // count would give a useless scale.
        const bool deviceKnown = deviceX > 0 && deviceY > 0 && mmX > 0 && mmY > 0;
        if (deviceKnown) {
            setup.pixelsPerMmX = double(deviceX) / double(mmX);
            setup.pixelsPerMmY = double(deviceY) / double(mmY);
        }
        double width = 0;
        double height = 0;
        // The comparison is strict, so a frame with equal edges counts as empty, whereas bounds
        // with equal edges, tested further down, are one pixel wide.
        if (deviceKnown && frameRight > frameLeft && frameBottom > frameTop) {
            // 0.01 mm to reference pixels.
            const double sx = setup.pixelsPerMmX / 100;
            const double sy = setup.pixelsPerMmY / 100;
            // The + 1 counts the inclusive last unit. A device of 1920 pixels over 480 mm has 4
            // pixels per mm, so sx is 0.04; a frame from 0 to 10010 is then 10011 * 0.04 = 400.44
            // pixels wide, and width becomes 400.
            const double frameWidth = double(frameRight - frameLeft + 1) * sx;
            const double frameHeight = double(frameBottom - frameTop + 1) * sy;
            width = std::max(1.0, std::round(frameWidth));
            height = std::max(1.0, std::round(frameHeight));
            // The cap keeps the conversion to qint64 in range. A capped value is still far above
            // maxPictureSide, so the picture is refused either way.
            checkPictureSize(qint64(std::min(width, 1e15)), qint64(std::min(height, 1e15)), m_fileName);
            // Qt applies the left factor first: the frame's corner moves to (0, 0), then the scale
            // makes up for the rounding. In the example above it is 400 / 400.44, about 0.9989, so
            // the frame exactly fills the image.
            setup.deviceToImage = QTransform::fromTranslate(-double(frameLeft) * sx, -double(frameTop) * sy) *
                                  QTransform::fromScale(width / frameWidth, height / frameHeight);
        } else if (boundsRight >= boundsLeft && boundsBottom >= boundsTop) {
            // Edges 10 and 109 give 109 - 10 + 1 = 100 pixels. Bounds are in device pixels
            // already, so the transform below just shifts them.
            width = double(boundsRight - boundsLeft + 1);
            height = double(boundsBottom - boundsTop + 1);
            checkPictureSize(qint64(width), qint64(height), m_fileName);
            setup.deviceToImage = QTransform::fromTranslate(-double(boundsLeft), -double(boundsTop));
        } else {
            fail(QStringLiteral("its header gives it no size (empty frame and bounds)"));
        }
        // The conversion to int cannot overflow, because checkPictureSize() has refused sides
        // above maxPictureSide in both branches.
        setup.size = QSize(int(width), int(height));
        return setup;
    }

    // ---- Parameters ----

    static QPointF pointl(const RecordView& r, qint64 at) { return QPointF(r.i32(at), r.i32(at + 4)); }
    static QSizeF sizel(const RecordView& r, qint64 at) { return QSizeF(r.i32(at), r.i32(at + 4)); }
    static QRectF rectl(const RecordView& r, qint64 at) {
        return QRectF(QPointF(r.i32(at), r.i32(at + 4)), QPointF(r.i32(at + 8), r.i32(at + 12)));
    }
    static QTransform xform(const RecordView& r, qint64 at) {
        // The record holds the six floats in the order QTransform takes them: the 2 x 2 part row
        // by row, then the shift.
        return QTransform(r.f32(at), r.f32(at + 4), r.f32(at + 8), r.f32(at + 12), r.f32(at + 16),
                          r.f32(at + 20));
    }

    // Reads count points from offset at: small ones are two 16-bit numbers, the others two 32-bit
    // ones. The count comes from the file, so it is checked against the record and charged to the
    // canvas before memory is reserved for it. From offset 28, the third point lies at 28 + 2 * 4
    // = 36 when small and at 28 + 2 * 8 = 44 otherwise.
    std::vector<QPointF> points(const RecordView& r, qint64 at, qint64 count, bool small) {
        const qint64 itemBytes = small ? 4 : 8;
        r.needItems(at, count, itemBytes, "points");
        m_canvas->chargePoints(count);
        std::vector<QPointF> result;
        result.reserve(size_t(count));
        for (qint64 i = 0; i < count; ++i) {
            const qint64 p = at + i * itemBytes;
            result.push_back(small ? QPointF(r.i16(p), r.i16(p + 2)) : QPointF(r.i32(p), r.i32(p + 4)));
        }
        return result;
    }

    // EMR_POLYPOLYGON and friends: bounds, figure count, point count, counts, points.
    std::vector<std::vector<QPointF>> figures(const RecordView& r, bool small) {
        // The counts of all figures stand together from byte 32, and the points of all figures
        // follow in one run. With 3 figures the points begin at 32 + 12 = 44; used tells how many
        // of them earlier figures have taken, and so where the next figure starts.
        const qint64 figureCount = r.u32(24);
        const qint64 total = r.u32(28);
        r.needItems(32, figureCount, 4, "figures");
        const qint64 pointsAt = 32 + 4 * figureCount;
        r.needItems(pointsAt, total, small ? 4 : 8, "points");
        std::vector<std::vector<QPointF>> result;
        qint64 used = 0;
        for (qint64 i = 0; i < figureCount; ++i) {
            const qint64 n = r.u32(32 + 4 * i);
            // Compared with what is left of the total: if 10 points are declared, figures of 6 and
            // 5 fail at the second, since 5 > 10 - 6. Figures that use fewer points than declared
            // are accepted.
            if (n > total - used) {
                throw Damaged{QStringLiteral("its figures have more points than it declares")};
            }
            result.push_back(points(r, pointsAt + used * (small ? 4 : 8), n, small));
            used += n;
        }
        return result;
    }

    // A bitmap the record carries at the given offsets, or a null image when it has none.
    QImage dib(const RecordView& r, qint64 bmiOffsetAt, qint64 bitsOffsetAt, quint32 usage, bool keepAlpha,
               std::optional<qint64> rows = std::nullopt) const {
        // The two parameters say where the record stores each offset, not where the data is. The
        // length follows four bytes after its offset, and the offsets themselves count from the
        // start of the record.
        const qint64 offBmi = r.u32(bmiOffsetAt);
        const qint64 cbBmi = r.u32(bmiOffsetAt + 4);
        const qint64 offBits = r.u32(bitsOffsetAt);
        const qint64 cbBits = r.u32(bitsOffsetAt + 4);
        if (cbBmi == 0) {
            return {};
        }
        const QByteArrayView info = r.bytes(offBmi, cbBmi);
        const QByteArrayView bits = r.bytes(offBits, cbBits);
        // A row count is given when the record carries just some of the bitmap's rows, so that the
        // header's own height does not decide how many are decoded.
        if (rows) {
            return decodeDib(withRows(info, *rows), bits, usage, keepAlpha);
        }
        return decodeDib(info, bits, usage, keepAlpha);
    }

    bool bottomUp(const RecordView& r, qint64 bmiOffsetAt) const {
        const qint64 cbBmi = r.u32(bmiOffsetAt + 4);
        // A record without a bitmap header counts as bottom-up, which also keeps dibIsBottomUp()
        // from being handed an empty header.
        return cbBmi == 0 || dibIsBottomUp(r.bytes(r.u32(bmiOffsetAt), cbBmi));
    }

    // A source rectangle through the record's source transform, when it is a sane one.
    static QRectF sourceRect(const QTransform& transform, const QRectF& rect) {
        // A transform that is not finite or cannot be inverted would make the rectangle
        // meaningless or flat, so the rectangle is then used as it stands. A transform of all
        // zeros, for example, has determinant 0 and is ignored.
        const bool sane = std::isfinite(transform.m11()) && std::isfinite(transform.m12()) &&
                          std::isfinite(transform.m21()) && std::isfinite(transform.m22()) &&
                          std::isfinite(transform.dx()) && std::isfinite(transform.dy()) &&
                          transform.determinant() != 0 && !transform.isIdentity();
        return sane ? transform.mapRect(rect) : rect;
    }

    std::vector<QRect> regionRects(const RecordView& r, qint64 at, qint64 bytes) {
        // The region starts with a 32-byte header, with the rectangle count at byte 8 of it. Data
        // too short for that header gives no rectangles instead of an error.
        if (bytes < 32) {
            return {};
        }
        r.bytes(at, bytes); // the whole region lies inside the record
        const qint64 count = r.u32(at + 8);
        r.needItems(at + 32, count, 16, "region rectangles");
        // The rectangles must fit the region's own length as well as the record: a region of 64
        // bytes has room for (64 - 32) / 16 = 2.
        if (count * 16 > bytes - 32) {
            throw Damaged{QStringLiteral("its region has more rectangles than bytes")};
        }
        // Each rectangle is charged as its two corner points, before memory is reserved for the
        // list.
        m_canvas->chargePoints(count * 2);
        std::vector<QRect> rects;
        rects.reserve(size_t(count));
        for (qint64 i = 0; i < count; ++i) {
            const qint64 p = at + 32 + 16 * i;
            rects.emplace_back(QPoint(r.i32(p), r.i32(p + 4)), QPoint(r.i32(p + 8), r.i32(p + 12)));
        }
        return rects;
    }

    // ---- Records ----

    void play(quint32 type, const RecordView& r) {
        GdiCanvas& c = *m_canvas;
        // Fetched anew for each record, so that after a save or restore the next record works on
        // the state then in force.
        DcState& dc = c.dc();
        switch (type) {
        case EMR_POLYBEZIER:
        case EMR_POLYBEZIER16:
            // The poly records share one layout: bounds in bytes 8 to 23, which are not used here,
            // the count at 24 and the points from 28. The comparison of the type picks 16-bit or
            // 32-bit points, as it does for the records below.
            c.polyBezier(points(r, 28, r.u32(24), type == EMR_POLYBEZIER16));
            break;
        case EMR_POLYGON:
        case EMR_POLYGON16:
            c.polygons({points(r, 28, r.u32(24), type == EMR_POLYGON16)});
            break;
        case EMR_POLYLINE:
        case EMR_POLYLINE16:
            c.polyline(points(r, 28, r.u32(24), type == EMR_POLYLINE16));
            break;
        case EMR_POLYBEZIERTO:
        case EMR_POLYBEZIERTO16:
            c.polyBezierTo(points(r, 28, r.u32(24), type == EMR_POLYBEZIERTO16));
            break;
        case EMR_POLYLINETO:
        case EMR_POLYLINETO16:
            c.polylineTo(points(r, 28, r.u32(24), type == EMR_POLYLINETO16));
            break;
        case EMR_POLYPOLYLINE:
        case EMR_POLYPOLYLINE16:
            c.polylines(figures(r, type == EMR_POLYPOLYLINE16));
            break;
        case EMR_POLYPOLYGON:
        case EMR_POLYPOLYGON16:
            c.polygons(figures(r, type == EMR_POLYPOLYGON16));
            break;
        case EMR_POLYDRAW:
        case EMR_POLYDRAW16: {
            const bool small = type == EMR_POLYDRAW16;
            const qint64 n = r.u32(24);
            std::vector<QPointF> pts = points(r, 28, n, small);
            // One byte per point follows directly after the points, saying what each is for. Five
            // small points end at 28 + 20 = 48, so their bytes are 48 to 52.
            const QByteArrayView kinds = r.bytes(28 + n * (small ? 4 : 8), n);
            c.polyDraw(pts, std::vector<quint8>(kinds.begin(), kinds.end()));
            break;
        }

        case EMR_SETWINDOWEXTEX:
            c.setWindowExt(sizel(r, 8));
            break;
        case EMR_SETWINDOWORGEX:
            c.setWindowOrg(pointl(r, 8));
            break;
        case EMR_SETVIEWPORTEXTEX:
            c.setViewportExt(sizel(r, 8));
            break;
        case EMR_SETVIEWPORTORGEX:
            c.setViewportOrg(pointl(r, 8));
            break;
        case EMR_SCALEVIEWPORTEXTEX:
            c.scaleViewportExt(r.i32(8), r.i32(12), r.i32(16), r.i32(20));
            break;
        case EMR_SCALEWINDOWEXTEX:
            c.scaleWindowExt(r.i32(8), r.i32(12), r.i32(16), r.i32(20));
            break;
        case EMR_SETMAPMODE:
            // Large values are cut to 99 before the conversion, so that none turns into a negative
            // int.
            c.setMapMode(int(std::min<quint32>(r.u32(8), 99)));
            break;
        case EMR_SETWORLDTRANSFORM:
            c.setWorldTransform(xform(r, 8));
            break;
        case EMR_MODIFYWORLDTRANSFORM:
            // The matrix fills bytes 8 to 31, and the way to combine it with the present one
            // follows at 32.
            c.modifyWorldTransform(xform(r, 8), r.u32(32));
            break;
        case EMR_SAVEDC:
            c.saveDc();
            break;
        case EMR_RESTOREDC:
            // Read as a signed number, because GDI counts back from the current state with
            // negative values: -1 is the latest save.
            c.restoreDc(r.i32(8));
            break;

        case EMR_SETBKMODE:
            // Values outside the two known modes leave the present setting alone.
            if (const quint32 mode = r.u32(8); mode == 1 || mode == 2) {
                dc.opaqueBackground = mode == 2;
            }
            break;
        case EMR_SETPOLYFILLMODE:
            // 2 is WINDING; any other value falls back to the alternate rule.
            dc.fillRule = r.u32(8) == 2 ? Qt::WindingFill : Qt::OddEvenFill;
            break;
        case EMR_SETROP2:
            // GDI numbers its binary raster operations from 1 to 16; other values are ignored and
            // the present one stays.
            if (const quint32 rop = r.u32(8); rop >= 1 && rop <= 16) {
                dc.rop2 = int(rop);
            }
            break;
        case EMR_SETSTRETCHBLTMODE:
            dc.smoothStretch = r.u32(8) == 4; // HALFTONE
            break;
        case EMR_SETTEXTALIGN:
            dc.textAlign = r.u32(8);
            break;
        case EMR_SETTEXTCOLOR:
            dc.textColour = colourRef(r.u32(8));
            break;
        case EMR_SETBKCOLOR:
            dc.bkColour = colourRef(r.u32(8));
            break;
        case EMR_SETARCDIRECTION:
            dc.clockwiseArcs = r.u32(8) == 2; // AD_CLOCKWISE
            break;

        case EMR_SELECTOBJECT: {
            const quint32 index = r.u32(8);
            // The top bit marks a stock object, which is not created by the file and has no slot
            // in m_objects. An index that leads to no object leaves the current selection
            // unchanged.
            if (index & 0x80000000u) {
                if (const auto stock = stockObject(index)) {
                    c.select(*stock);
                }
            } else if (const GdiObject* object = m_objects.get(index)) {
                c.select(*object);
            }
            break;
        }
        case EMR_DELETEOBJECT:
        case EMR_DELETECOLORSPACE:
            // Colour spaces share their indices with pens, brushes and fonts, so both delete
            // records clear a slot of the same table.
            m_objects.remove(r.u32(8));
            break;
        case EMR_CREATEPEN: {
            Pen pen;
            pen.style = r.u32(12);
            // Converted to double before the sign is dropped, since the absolute value of the
            // smallest 32-bit integer does not fit in an int.
            pen.width = std::abs(double(r.i32(16)));
            pen.colour = colourRef(r.u32(24));
            put(r.u32(8), pen);
            break;
        }
        case EMR_EXTCREATEPEN:
            put(r.u32(8), extPen(r));
            break;
        case EMR_CREATEBRUSHINDIRECT:
            put(r.u32(8), logBrush(r.u32(12), r.u32(16), r.u32(20)));
            break;
        case EMR_CREATEMONOBRUSH:
        case EMR_CREATEDIBPATTERNBRUSHPT: {
            Brush brush{Brush::Kind::Pattern, Qt::black, 0, {}};
            brush.pattern = dib(r, 16, 24, r.u32(12), false);
            put(r.u32(8), brush);
            break;
        }
        case EMR_EXTCREATEFONTINDIRECTW:
            put(r.u32(8), logFont(r));
            break;
        case EMR_CREATEPALETTE:
        case EMR_CREATECOLORSPACE:
        case EMR_CREATECOLORSPACEW:
            // Nothing is drawn with these objects, but they still take the index the file gives
            // them, so a later select does not find an older pen or brush there.
            put(r.u32(8), GdiObject{});
            break;

        case EMR_MOVETOEX:
            c.moveTo(pointl(r, 8));
            break;
        case EMR_LINETO:
            c.lineTo(pointl(r, 8));
            break;
        case EMR_RECTANGLE:
            c.rectangle(rectl(r, 8));
            break;
        case EMR_ROUNDRECT:
            c.roundRect(rectl(r, 8), sizel(r, 24));
            break;
        case EMR_ELLIPSE:
            c.ellipse(rectl(r, 8));
            break;
        case EMR_ARC:
            c.arc(ArcKind::Arc, rectl(r, 8), pointl(r, 24), pointl(r, 32));
            break;
        case EMR_ARCTO:
            c.arc(ArcKind::ArcTo, rectl(r, 8), pointl(r, 24), pointl(r, 32));
            break;
        case EMR_CHORD:
            c.arc(ArcKind::Chord, rectl(r, 8), pointl(r, 24), pointl(r, 32));
            break;
        case EMR_PIE:
            c.arc(ArcKind::Pie, rectl(r, 8), pointl(r, 24), pointl(r, 32));
            break;
        case EMR_ANGLEARC:
            c.angleArc(pointl(r, 8), r.u32(16), r.f32(20), r.f32(24));
            break;
        case EMR_SETPIXELV:
            c.setPixel(pointl(r, 8), colourRef(r.u32(16)));
            break;

        case EMR_BEGINPATH:
            c.beginPath();
            break;
        case EMR_ENDPATH:
            c.endPath();
            break;
        case EMR_CLOSEFIGURE:
            c.closeFigure();
            break;
        case EMR_FILLPATH:
            c.fillPath();
            break;
        case EMR_STROKEANDFILLPATH:
            c.strokeAndFillPath();
            break;
        case EMR_STROKEPATH:
            c.strokePath();
            break;
        case EMR_WIDENPATH:
            c.widenPath();
            break;
        case EMR_ABORTPATH:
            c.abortPath();
            break;
        case EMR_SELECTCLIPPATH:
            // Checked before the cast, so that ClipMode gets a value from 1 to 5; a record with
            // another mode has no effect.
            if (const quint32 mode = r.u32(8); mode >= 1 && mode <= 5) {
                c.selectClipPath(ClipMode(mode));
            }
            break;

        case EMR_EXCLUDECLIPRECT:
            c.excludeClipRect(rectl(r, 8));
            break;
        case EMR_INTERSECTCLIPRECT:
            c.intersectClipRect(rectl(r, 8));
            break;
        case EMR_OFFSETCLIPRGN:
            c.offsetClip(pointl(r, 8));
            break;
        case EMR_EXTSELECTCLIPRGN: {
            const qint64 bytes = r.u32(8);
            const quint32 mode = r.u32(12);
            // Tested before the region is read, so with an unknown mode a damaged region does not
            // matter.
            if (mode < 1 || mode > 5) {
                break;
            }
            if (bytes == 0) {
                c.combineClip(std::nullopt, ClipMode(mode)); // RGN_COPY without a region: no clipping
            } else {
                c.combineClip(c.deviceRegion(regionRects(r, 16, bytes)), ClipMode(mode));
            }
            break;
        }
        case EMR_FILLRGN:
            // An index that does not lead to a brush makes the record do nothing. The brush index
            // takes bytes 28 to 31 here, which is why the region starts at 32, and at 28 in the
            // two records below.
            if (const GdiObject* brush = brushObject(r.u32(28))) {
                c.fillRegion(c.deviceRegion(regionRects(r, 32, r.u32(24))), std::get<Brush>(*brush));
            }
            break;
        case EMR_PAINTRGN:
            c.fillRegion(c.deviceRegion(regionRects(r, 28, r.u32(24))), dc.brush);
            break;
        case EMR_INVERTRGN:
            c.invertRegion(c.deviceRegion(regionRects(r, 28, r.u32(24))));
            break;

        case EMR_EXTTEXTOUTW:
        case EMR_EXTTEXTOUTA:
            // The text description starts at 36, after the bounds, the graphics mode and two
            // scales.
            emrText(r, 36, type == EMR_EXTTEXTOUTW);
            break;
        case EMR_POLYTEXTOUTA:
        case EMR_POLYTEXTOUTW:
            polyTextOut(r, type == EMR_POLYTEXTOUTW);
            break;
        case EMR_SMALLTEXTOUT:
            smallTextOut(r);
            break;

        case EMR_BITBLT:
        case EMR_MASKBLT: {
            const QRectF destination(r.i32(24), r.i32(28), r.i32(32), r.i32(36));
            // EMR_MASKBLT packs two raster operations into one number; the mask keeps the
            // foreground one, so 0xAACC0020 becomes 0x00CC0020.
            const quint32 rop = type == EMR_MASKBLT ? (r.u32(40) & 0x00FFFFFF) : r.u32(40);
            const QImage image = dib(r, 84, 92, r.u32(80), false);
            // Byte 88 holds the length of the bitmap header. Zero means the record has no source
            // bitmap, and the destination is painted from the raster operation without one.
            if (r.u32(88) == 0) {
                c.patternBlt(destination, rop);
            } else {
                // These records give no source size: the copy is not stretched, so the source
                // takes the destination's width and height.
                const QRectF source(r.i32(44), r.i32(48), destination.width(), destination.height());
                c.bitmap(image, sourceRect(xform(r, 52), source), destination, rop);
            }
            break;
        }
        case EMR_STRETCHBLT: {
            const QRectF destination(r.i32(24), r.i32(28), r.i32(32), r.i32(36));
            if (r.u32(88) == 0) {
                c.patternBlt(destination, r.u32(40));
            } else {
                // Unlike EMR_BITBLT, this record has a source size of its own at bytes 100 and
                // 104, and the difference from the destination size is what stretches the bitmap.
                const QRectF source(r.i32(44), r.i32(48), r.i32(100), r.i32(104));
                c.bitmap(dib(r, 84, 92, r.u32(80), false), sourceRect(xform(r, 52), source), destination,
                         r.u32(40));
            }
            break;
        }
        case EMR_ALPHABLEND:
        case EMR_TRANSPARENTBLT:
            blend(r, type == EMR_ALPHABLEND);
            break;
        case EMR_STRETCHDIBITS: {
            // The source rectangle counts from the bitmap's bottom row.
            const QImage image = dib(r, 48, 56, r.u32(64), false);
            const double cySrc = r.i32(44);
            const double ySrc = r.i32(36);
            // Turns a distance from the bottom into one from the top. With 100 rows, ySrc 10 and
            // cySrc 20, a bottom-up bitmap gives 100 - 10 - 20 = 70; a top-down one uses ySrc
            // unchanged.
            const double top = bottomUp(r, 48) ? image.height() - ySrc - cySrc : ySrc;
            c.bitmap(image, QRectF(r.i32(32), top, r.i32(40), cySrc),
                     QRectF(r.i32(24), r.i32(28), r.i32(72), r.i32(76)), r.u32(68));
            break;
        }
        case EMR_SETDIBITSTODEVICE: {
            // Only scan lines iStartScan .. iStartScan + cScans of the bitmap travel with the record.
            const qint64 startScan = r.u32(68);
            const qint64 scans = r.u32(72);
            const double ySrc = r.i32(36);
            const double cy = r.i32(44);
            const double cx = r.i32(40);
            // The row count overrides the height in the bitmap's header, which describes the whole
            // bitmap. With no scans given, the header is used as it is.
            const QImage image =
                dib(r, 48, 56, r.u32(64), false, scans > 0 ? std::optional<qint64>(scans) : std::nullopt);
            // Makes the source position relative to the rows that are present. For startScan 40,
            // 20 scans, ySrc 45 and cy 10, a bottom-up bitmap gives 60 - 45 - 10 = 5 and a
            // top-down one 45 - 40 = 5.
            const double top =
                bottomUp(r, 48) ? double(startScan + scans) - ySrc - cy : ySrc - double(startScan);
            // Source and destination have the same size, so nothing is stretched.
            c.bitmap(image, QRectF(r.i32(32), top, cx, cy), QRectF(r.i32(24), r.i32(28), cx, cy), srcCopy);
            break;
        }
        case EMR_GRADIENTFILL:
            gradientFill(r);
            break;

        // Types without a case, EMR_FLATTENPATH among them, end up here as well: a record this
        // player does not handle is skipped and does not make the file fail.
        case EMR_HEADER:     // only the first one counts
        case EMR_GDICOMMENT: // EMF+ records and other comments
        default:
            break;
        }
    }

    void put(quint32 index, GdiObject object) {
        // Slot 0 is the metafile itself; stock indices cannot be replaced.
        if (index != 0 && (index & 0x80000000u) == 0) {
            m_objects.put(index, std::move(object));
        }
    }

    // Finds a brush by index, or gives null when the index is unknown or belongs to another kind
    // of object; the caller's std::get<Brush> depends on that. A stock brush is kept in m_stock so
    // that there is something to point to, and the pointer holds until the next call with a stock
    // index.
    const GdiObject* brushObject(quint32 index) const {
        if (index & 0x80000000u) {
            m_stock = stockObject(index);
            return m_stock && std::holds_alternative<Brush>(*m_stock) ? &*m_stock : nullptr;
        }
        const GdiObject* object = m_objects.get(index);
        return object && std::holds_alternative<Brush>(*object) ? object : nullptr;
    }

    static Pen extPen(const RecordView& r) {
        Pen pen;
        const quint32 style = r.u32(28);
        // The pen type sits above the low 16 style bits. A pen that is not geometric is cosmetic
        // and gets width 0, whatever width the record states.
        const bool geometric = (style & 0xF0000) == 0x10000;
        pen.style = style & 0xFFFF;
        pen.width = geometric ? double(r.u32(32)) : 0;
        pen.colour = colourRef(r.u32(40));
        if (r.u32(36) == 1) { // BS_NULL: a pen that draws nothing
            // The low four bits are the line style, and 5 is PS_NULL; the other style bits are
            // kept.
            pen.style = (pen.style & ~0xFu) | 5;
        }
        if ((style & 0xF) == 7) { // PS_USERSTYLE: lengths in logical units (pixels for a thin pen)
            // At most 16 lengths are read, however many the record declares, and these must lie
            // inside the record.
            const qint64 entries = std::min<qint64>(r.u32(48), 16);
            r.needItems(52, entries, 4, "dash lengths");
            for (qint64 i = 0; i < entries; ++i) {
                const double length = r.u32(52 + 4 * i);
                // Lengths become multiples of the pen width: 30 units with a pen 10 wide give 3.
                // Widths up to 1 leave them unchanged, which also avoids a division by zero for
                // cosmetic pens.
                pen.userDashes.push_back(pen.width > 1 ? length / pen.width : length);
            }
            if (pen.userDashes.empty()) {
                pen.style &= ~0xFu; // no lengths: a solid pen
            }
        }
        return pen;
    }

    static Font logFont(const RecordView& r) {
        Font font;
        font.height = r.i32(12);
        font.width = r.i32(16);
        font.escapement = r.i32(20);
        font.weight = r.i32(28);
        font.italic = r.u8(32) != 0;
        font.underline = r.u8(33) != 0;
        font.strikeOut = r.u8(34) != 0;
        font.charset = r.u8(35);
        font.pitchAndFamily = r.u8(39);
        // The name field is always 32 UTF-16 units, or 64 bytes. A shorter name ends at the first
        // zero unit, and one that fills the field has no terminator, so the loop has both ends.
        const QByteArrayView face = r.bytes(40, 64);
        QString name;
        for (qsizetype i = 0; i < 32; ++i) {
            const auto unit = qFromLittleEndian<char16_t>(face.data() + 2 * i);
            if (unit == 0) {
                break;
            }
            name.append(QChar(unit));
        }
        font.face = name;
        return font;
    }

    QString characters(const RecordView& r, qint64 at, qint64 count, bool wide) const {
        if (!wide) {
            // Eight-bit text has no encoding of its own in the record; it is decoded with the
            // charset of the font selected at this moment.
            return decodeAnsi(r.bytes(at, count), m_canvas->dc().font.charset);
        }
        r.needItems(at, count, 2, "characters");
        const QByteArrayView bytes = r.bytes(at, count * 2);
        QString text(qsizetype(count), Qt::Uninitialized);
        for (qint64 i = 0; i < count; ++i) {
            text[qsizetype(i)] = QChar(qFromLittleEndian<char16_t>(bytes.data() + 2 * i));
        }
        return text;
    }

    // One EMRTEXT (reference point, count, string offset, options, rectangle, advances offset) at the
    // given offset; the offsets in it count from the start of the record.
    void emrText(const RecordView& r, qint64 at, bool wide) {
        // Within the structure the reference point is at 0, the count at 8, the string offset at
        // 12, the options at 16, the rectangle at 20 and the advances offset at 36.
        const QPointF reference = pointl(r, at);
        const qint64 n = r.u32(at + 8);
        const quint32 options = r.u32(at + 16);
        const qint64 offDx = r.u32(at + 36);
        std::optional<QRectF> box;
        if (options & 0x6) { // ETO_OPAQUE | ETO_CLIPPED
            // The rectangle is read just when the options ask for filling or clipping; otherwise
            // its bytes may hold anything.
            box = rectl(r, at + 20);
        }
        const QString text = characters(r, r.u32(at + 12), n, wide);
        // The advances, when present; with ETO_PDY they come in x, y pairs.
        std::vector<double> dx;
        const qint64 step = (options & etoPdy) ? 8 : 4;
        // Advances are given per character of the record. Decoding 8-bit text can join two bytes
        // into one character, and then they no longer match and are left out. Advances that do not
        // fit the record are left out too, and the text is drawn without them.
        if (offDx != 0 && text.size() == n && r.has(offDx, n * step)) {
            for (qint64 i = 0; i < n; ++i) {
                // Takes the x advance; with pairs, the step of 8 passes over the y value.
                dx.push_back(r.i32(offDx + i * step));
            }
        }
        m_canvas->text(reference, text, dx, options, box);
    }

    // EMR_POLYTEXTOUTA/W: bounds, graphics mode, scales, a count of EMRTEXTs.
    void polyTextOut(const RecordView& r, bool wide) {
        const qint64 strings = r.u32(36);
        // Each description takes 40 bytes, so string i starts at 40 + 40 * i: the second one at
        // 80.
        r.needItems(40, strings, 40, "strings");
        for (qint64 i = 0; i < strings; ++i) {
            emrText(r, 40 + 40 * i, wide);
        }
    }

    // EMR_SMALLTEXTOUT: a point, a count, options, graphics mode, scales, a rectangle unless ETO_NO_RECT,
    // then the characters: 8-bit with ETO_SMALL_CHARS, else 16-bit.
    void smallTextOut(const RecordView& r) {
        const QPointF reference = pointl(r, 8);
        const qint64 n = r.u32(16);
        const quint32 options = r.u32(20);
        std::optional<QRectF> box;
        qint64 at = 36;
        if ((options & 0x100) == 0) { // a rectangle comes first
            if (options & 0x6) {
                box = rectl(r, 36);
            }
            // The rectangle takes bytes 36 to 51 even when the options do not use it, so the
            // characters follow at 52; without one they start at 36.
            at = 52;
        }
        m_canvas->text(reference, characters(r, at, n, (options & 0x200) == 0), {}, options, box);
    }

    void blend(const RecordView& r, bool alpha) {
        const QRectF destination(r.i32(24), r.i32(28), r.i32(32), r.i32(36));
        const QRectF source(r.i32(44), r.i32(48), r.i32(100), r.i32(104));
        const quint32 function = r.u32(40);
        // The number at byte 40 means different things: for EMR_ALPHABLEND the top byte says
        // whether the pixels have their own alpha and the byte below it is the overall opacity,
        // while for EMR_TRANSPARENTBLT it is the key colour. 0x01800000 keeps the alpha and gives
        // an opacity of 128 / 255, about 0.5.
        QImage image = dib(r, 84, 92, r.u32(80), alpha && ((function >> 24) & 0x1) != 0);
        qreal opacity = 1.0;
        if (alpha) {
            opacity = ((function >> 16) & 0xFF) / 255.0; // SourceConstantAlpha
        } else if (!image.isNull()) {
            // TransparentBlt: pixels of the key colour are left out.
            const QRgb key = colourRef(function).rgb() & 0xFFFFFF;
            // One 32-bit QRgb per pixel is needed here, both for the cast of the row below and to
            // have an alpha value that can be set to zero.
            image = image.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < image.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x) {
                    // Compared without the alpha byte, so a pixel matches the key by its colour
                    // alone.
                    if ((line[x] & 0xFFFFFF) == key) {
                        line[x] = 0;
                    }
                }
            }
        }
        m_canvas->bitmap(image, sourceRect(xform(r, 52), source), destination, srcCopy, opacity);
    }

    void gradientFill(const RecordView& r) {
        const qint64 vertices = r.u32(24);
        const qint64 items = r.u32(28);
        const quint32 mode = r.u32(32);
        // The vertices are 16 bytes each from byte 36: x, y, then red, green, blue and alpha in 16
        // bits each. The parts follow and refer to vertices by number, three numbers for a
        // triangle and two for a rectangle. Both lists are checked against the record before any
        // part is drawn.
        r.needItems(36, vertices, 16, "vertices");
        const qint64 itemsAt = 36 + 16 * vertices;
        const qint64 itemBytes = mode == 2 ? 12 : 8;
        r.needItems(itemsAt, items, itemBytes, "gradient parts");
        m_canvas->chargePoints(vertices + items);
        const auto position = [&](quint32 v) {
            const qint64 at = 36 + 16 * qint64(v);
            return QPointF(r.i32(at), r.i32(at + 4));
        };
        const auto colour = [&](quint32 v) {
            const qint64 at = 44 + 16 * qint64(v);
            // Keeps the high byte of each 16-bit value: 0xFF00 becomes 255 and 0x8000 becomes 128.
            return QColor(r.u16(at) >> 8, r.u16(at + 2) >> 8, r.u16(at + 4) >> 8);
        };
        for (qint64 i = 0; i < items; ++i) {
            const qint64 at = itemsAt + i * itemBytes;
            if (mode == 2) { // GRADIENT_FILL_TRIANGLE: drawn in the vertices' mean colour
                const quint32 a = r.u32(at), b = r.u32(at + 4), c = r.u32(at + 8);
                // The numbers come from the file, and position() and colour() do not check them. A
                // part that names a vertex beyond the list is skipped, and the others are still
                // drawn.
                if (a >= vertices || b >= vertices || c >= vertices) {
                    continue;
                }
                const QColor ca = colour(a), cb = colour(b), cc = colour(c);
                // Corners in pure red, green and blue, for example, give (85, 85, 85).
                const QColor mean((ca.red() + cb.red() + cc.red()) / 3,
                                  (ca.green() + cb.green() + cc.green()) / 3,
                                  (ca.blue() + cb.blue() + cc.blue()) / 3);
                m_canvas->fillPolygonFlat({position(a), position(b), position(c)}, mean);
            } else if (mode == 0 || mode == 1) { // GRADIENT_FILL_RECT_H, _V
                const quint32 a = r.u32(at), b = r.u32(at + 4);
                if (a >= vertices || b >= vertices) {
                    continue;
                }
                // The two vertices are opposite corners, each with its own colour; the last
                // argument is true when the colour runs from left to right.
                m_canvas->gradientRect(QRectF(position(a), position(b)), colour(a), colour(b), mode == 0);
            }
        }
    }

    const QByteArray& m_data;
    QString m_fileName;
    qint64 m_declaredBytes = 0;
    std::optional<GdiCanvas> m_canvas;
    ObjectTable m_objects;
    // Changed by brushObject(), which is const, to hold the stock brush that its result points to.
    mutable std::optional<GdiObject> m_stock;
};

} // namespace

QImage readEnhancedMetafile(const QByteArray& data, const QString& fileName) {
    try {
        // The player lives until the end of this statement, so its reference to data stays valid
        // for the whole run, and the image is returned by value.
        return EmfPlayer(data, fileName).play();
    } catch (const std::bad_alloc&) {
        // The canvas, the decoded bitmaps and the point lists all take memory, so an allocation
        // can fail at any record; the caller then gets a failure that names the file, as for a
        // damaged one.
        metafile::failFile(fileName, QStringLiteral("there is not enough memory to draw it"));
    }
}

} // namespace murivo
