// Windows metafiles: an optional 22-byte placeable header, an 18-byte METAHEADER, then records of
// (size in 16-bit words, function, parameters), ended by a META_EOF record. Parameters are 16-bit words;
// most records store their points y first, and rectangles as bottom, right, top, left.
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

// Plays a Windows metafile into an image by walking its records once or twice. The player reads
// the headers, settles the picture's size from the placeable box or by a first walk over the
// records, and then builds the canvas; the order matters because drawing needs the canvas and the
// canvas needs the size. The drawing walk hands each record to one switch, which changes the
// canvas's DC state, draws, or adds and removes objects in the table that later records refer to
// by slot. A read outside a record ends the play with a Failure naming the file.
constexpr quint32 placeableKey = 0x9AC6CDD7;
constexpr qint64 placeableSize = 22;
constexpr qint64 metaHeaderSize = 18;
constexpr double screenDpi = 96;

// Record functions.
enum : quint16 {
    META_EOF = 0x0000,
    META_SAVEDC = 0x001E,
    META_CREATEPALETTE = 0x00F7,
    META_SETBKMODE = 0x0102,
    META_SETMAPMODE = 0x0103,
    META_SETROP2 = 0x0104,
    META_SETPOLYFILLMODE = 0x0106,
    META_SETSTRETCHBLTMODE = 0x0107,
    META_SETTEXTCHAREXTRA = 0x0108,
    META_RESTOREDC = 0x0127,
    META_INVERTREGION = 0x012A,
    META_PAINTREGION = 0x012B,
    META_SELECTCLIPREGION = 0x012C,
    META_SELECTOBJECT = 0x012D,
    META_SETTEXTALIGN = 0x012E,
    META_DIBCREATEPATTERNBRUSH = 0x0142,
    META_DELETEOBJECT = 0x01F0,
    META_CREATEPATTERNBRUSH = 0x01F9,
    META_SETBKCOLOR = 0x0201,
    META_SETTEXTCOLOR = 0x0209,
    META_SETWINDOWORG = 0x020B,
    META_SETWINDOWEXT = 0x020C,
    META_SETVIEWPORTORG = 0x020D,
    META_SETVIEWPORTEXT = 0x020E,
    META_OFFSETWINDOWORG = 0x020F,
    META_OFFSETVIEWPORTORG = 0x0211,
    META_LINETO = 0x0213,
    META_MOVETO = 0x0214,
    META_OFFSETCLIPRGN = 0x0220,
    META_FILLREGION = 0x0228,
    META_CREATEPENINDIRECT = 0x02FA,
    META_CREATEFONTINDIRECT = 0x02FB,
    META_CREATEBRUSHINDIRECT = 0x02FC,
    META_POLYGON = 0x0324,
    META_POLYLINE = 0x0325,
    META_SCALEWINDOWEXT = 0x0410,
    META_SCALEVIEWPORTEXT = 0x0412,
    META_EXCLUDECLIPRECT = 0x0415,
    META_INTERSECTCLIPRECT = 0x0416,
    META_ELLIPSE = 0x0418,
    META_RECTANGLE = 0x041B,
    META_SETPIXEL = 0x041F,
    META_TEXTOUT = 0x0521,
    META_POLYPOLYGON = 0x0538,
    META_ROUNDRECT = 0x061C,
    META_PATBLT = 0x061D,
    META_CREATEREGION = 0x06FF,
    META_ARC = 0x0817,
    META_PIE = 0x081A,
    META_CHORD = 0x0830,
    // For the blit functions the high byte is also used as a number: hasBitmap derives the length
    // of the form without a bitmap from it.
    META_BITBLT = 0x0922,
    META_DIBBITBLT = 0x0940,
    META_EXTTEXTOUT = 0x0A32,
    META_STRETCHBLT = 0x0B23,
    META_DIBSTRETCHBLT = 0x0B41,
    META_SETDIBTODEV = 0x0D33,
    META_STRETCHDIB = 0x0F43,
};

// The raster operation for META_SETDIBTODEV, whose record has no field for one.
constexpr quint32 srcCopy = 0x00CC0020;
// The cap for one region object; spans beyond it are dropped without an error.
constexpr int maxRegionRects = 10000;

// One player serves one call of play: the header fields, canvas and object table fill up along the
// way and are not reset. The canvas is optional because its size is unknown until the headers are
// read, so helpers that use it, such as points and ansi, may run only after play has created it.
class WmfPlayer {
public:
    WmfPlayer(const QByteArray& data, const QString& fileName)
        : m_data(data)
        , m_fileName(fileName) {}

    QImage play() {
        readHeader();
        const DeviceSetup setup = naturalSize();
        checkPictureSize(setup.size.width(), setup.size.height(), m_fileName);
        m_canvas.emplace(setup, m_fileName);
        DcState& dc = m_canvas->dc();
        // The metafile's window maps onto the whole picture.
        dc.mapMode = 8; // MM_ANISOTROPIC
        dc.windowOrg = m_window.topLeft();
        // The extent keeps its sign when it comes from the records, so a negative height still
        // describes a flipped axis, while the image size uses its absolute value. With a window of
        // 2880 by 1440 units on 192 by 96 pixels, one pixel covers 15 units.
        dc.windowExt = m_window.size();
        dc.viewportOrg = QPointF(0, 0);
        dc.viewportExt = QSizeF(setup.size);
        forEachRecord([this](qint64 number, qint64 offset, quint16 function, const RecordView& params) {
            // Damaged knows neither the file nor the record, so both are added here. A Failure
            // thrown while playing is not caught and leaves with its own message.
            try {
                play(function, params);
            } catch (const Damaged& damaged) {
                fail(QStringLiteral("record %1 at byte %2 (function 0x%3) is damaged: %4")
                         .arg(number)
                         .arg(offset)
                         .arg(function, 4, 16, QLatin1Char('0'))
                         .arg(damaged.why));
            }
        });
        return m_canvas->finish();
    }

private:
    [[noreturn]] void fail(const QString& why) const { failFile(m_fileName, why); }

    // Unlike the RecordView reads, these three do not check the offset. The caller must first
    // compare it with the data's size, as readHeader and forEachRecord do.
    quint16 u16(qint64 at) const { return qFromLittleEndian<quint16>(m_data.constData() + at); }
    qint16 i16(qint64 at) const { return qFromLittleEndian<qint16>(m_data.constData() + at); }
    quint32 u32(qint64 at) const { return qFromLittleEndian<quint32>(m_data.constData() + at); }

    void readHeader() {
        qint64 header = 0;
        // The size test comes first because u32 reads unchecked. Without the key, header stays 0
        // and the METAHEADER is expected at the very start of the data.
        if (m_data.size() >= placeableSize && u32(0) == placeableKey) {
            m_placeable = true;
            // Built from two corners, so a box stored with its edges swapped has a negative width
            // or height here; naturalSize normalizes it.
            m_bounds = QRectF(QPointF(i16(6), i16(8)), QPointF(i16(10), i16(12)));
            m_unitsPerInch = u16(14);
            // The checksum (XOR of the first ten words) is not checked: many writers get it wrong, and the
            // key, the units and the METAHEADER that follows are checked instead.
            header = placeableSize;
        }
        if (m_data.size() < header + metaHeaderSize) {
            fail(QStringLiteral("it is not a Windows metafile (no valid header)"));
        }
        const quint16 type = u16(header);
        const quint16 headerWords = u16(header + 2);
        // The header gives its own length in words: 9 words are the 18 bytes of metaHeaderSize,
        // after which the records start.
        if ((type != 1 && type != 2) || headerWords != 9) {
            fail(QStringLiteral("it is not a Windows metafile (no valid header)"));
        }
        m_headerStart = header;
        m_declaredWords = u32(header + 6);
    }

    // Calls visit(number, offset, function, params) for each record before META_EOF, each checked to lie
    // inside the file.
    template <class Visit> void forEachRecord(Visit&& visit) const {
        const qint64 size = m_data.size();
        qint64 at = m_headerStart + metaHeaderSize;
        for (qint64 number = 1;; ++number) {
            if (at == size) {
                // Without META_EOF the file must at least be as long as its header says.
                if (m_declaredWords * 2 == at - m_headerStart) {
                    return;
                }
                fail(QStringLiteral("the file is truncated (it ends before its last record)"));
            }
            // Size and function take 6 bytes together and must be present before they are read
            // below.
            if (size - at < 6) {
                fail(QStringLiteral("the file is truncated (record %1 at byte %2 is cut off)")
                         .arg(number)
                         .arg(at));
            }
            // Held in 64 bits, so doubling even the largest 32-bit size cannot overflow.
            const qint64 words = u32(at);
            const quint16 function = u16(at + 4);
            // Three words are the size and function fields themselves. A smaller size would make
            // the parameter length negative, and a size of 0 would keep the walk on the same
            // record.
            if (words < 3) {
                fail(QStringLiteral("record %1 at byte %2 has an invalid size (%3 words)")
                         .arg(number)
                         .arg(at)
                         .arg(words));
            }
            if (words * 2 > size - at) {
                fail(QStringLiteral("the file is truncated (record %1 at byte %2 runs past the end)")
                         .arg(number)
                         .arg(at));
            }
            // META_EOF counts as a record too, since this test comes before the one that
            // recognizes it.
            if (number > maxRecords) {
                fail(QStringLiteral("it has more than %1 records").arg(maxRecords));
            }
            // Whatever follows META_EOF is ignored, and the declared length is not compared in
            // this case.
            if (function == META_EOF) {
                return;
            }
            // The view starts after the 6 bytes of size and function, so the offsets in play count
            // from the first parameter. A record of 5 words has 4 bytes of parameters.
            visit(number, at, function, RecordView(m_data.constData() + at + 6, qsizetype(words * 2 - 6)));
            at += words * 2;
        }
    }

    // Placeable: the bounding box at 96 dpi (box × 96 / units per inch, rounded to the nearest pixel, at
    // least one); an empty box falls back to the window extent. Otherwise: the first window extent the
    // records set, one logical unit a pixel, and its window origin.
    DeviceSetup naturalSize() {
        DeviceSetup setup;
        // Refused before the division in pixels, even if the box is empty and the units would not
        // be used.
        if (m_placeable && m_unitsPerInch == 0) {
            fail(QStringLiteral("its placeable header gives 0 units per inch"));
        }
        if (m_placeable && m_bounds.width() != 0 && m_bounds.height() != 0) {
            const QRectF box = m_bounds.normalized();
            m_window = box;
            const auto pixels = [this](double units) {
                // A box 2880 units wide at 1440 units per inch gives 2880 × 96 / 1440 = 192
                // pixels. A box of 5 units rounds to 0 and is raised to 1, so the picture keeps a
                // width and a height.
                return std::max<qint64>(1, std::llround(units * screenDpi / m_unitsPerInch));
            };
            const qint64 width = pixels(box.width());
            const qint64 height = pixels(box.height());
            checkPictureSize(width, height, m_fileName);
            setup.size = QSize(int(width), int(height));
            return setup;
        }
        std::optional<QSizeF> extent;
        std::optional<QPointF> origin;
        // This walk runs to the end even after both values are found, so the sizes of the records
        // up to META_EOF are checked before anything is drawn. It tests with has instead of
        // letting a read throw, because Damaged is not caught around it.
        forEachRecord([&](qint64, qint64, quint16 function, const RecordView& p) {
            // An extent with a zero side is passed over, and a later usable one still counts. The
            // first origin is taken whether it comes before or after the extent.
            if (function == META_SETWINDOWEXT && !extent && p.has(0, 4) && p.i16(0) != 0 && p.i16(2) != 0) {
                extent = QSizeF(p.i16(2), p.i16(0));
            } else if (function == META_SETWINDOWORG && !origin && p.has(0, 4)) {
                origin = QPointF(p.i16(2), p.i16(0));
            }
        });
        if (!extent) {
            fail(QStringLiteral(
                "it has no placeable header and sets no window extent, so its size is unknown"));
        }
        m_window = QRectF(origin.value_or(QPointF(0, 0)), *extent);
        setup.size = QSize(int(std::abs(extent->width())), int(std::abs(extent->height())));
        return setup;
    }

    // ---- Parameters ----

    static QPointF point(const RecordView& p, qint64 at) { return QPointF(p.i16(at + 2), p.i16(at)); }
    // A rectangle stored bottom, right, top, left.
    static QRectF rect(const RecordView& p, qint64 at) {
        return QRectF(QPointF(p.i16(at + 6), p.i16(at + 4)), QPointF(p.i16(at + 2), p.i16(at)));
    }

    // count points stored x, y from offset on.
    std::vector<QPointF> points(const RecordView& p, qint64 at, qint64 count) {
        // Checked before reserve, so a false count cannot ask for more memory than the record's
        // own bytes justify.
        p.needItems(at, count, 4, "points");
        // Counts these points against the canvas's budget before they are built.
        m_canvas->chargePoints(count);
        std::vector<QPointF> result;
        result.reserve(size_t(count));
        for (qint64 i = 0; i < count; ++i) {
            result.emplace_back(p.i16(at + 4 * i), p.i16(at + 4 * i + 2));
        }
        return result;
    }

    // For counts stored as signed words. A negative one is refused here, before it can reach an
    // offset or a length.
    qint64 count(const RecordView& p, qint64 at) const {
        const qint16 n = p.i16(at);
        if (n < 0) {
            throw Damaged{QStringLiteral("it declares a negative count (%1)").arg(n)};
        }
        return n;
    }

    // Objects have no number in their records: the slot is implied by the order of creation and
    // deletion. Each create record must therefore add exactly one object, or later records would
    // select the wrong one.
    void create(GdiObject object) {
        if (!m_objects.addAtLowestFree(std::move(object))) {
            fail(QStringLiteral("it creates more than %1 objects at once").arg(maxObjects));
        }
    }

    // Null stands both for an empty slot and for a slot that holds another kind of object, so a
    // caller needs one test.
    const Region* region(quint16 index) const {
        const GdiObject* object = m_objects.get(index);
        return object ? std::get_if<Region>(object) : nullptr;
    }

    // Uses the font selected at this moment, so the same bytes may decode differently after
    // another font is selected.
    QString ansi(QByteArrayView bytes) const { return decodeAnsi(bytes, m_canvas->dc().font.charset); }

    // ---- Records ----

    void play(quint16 function, const RecordView& p) {
        GdiCanvas& c = *m_canvas;
        DcState& dc = c.dc();
        switch (function) {
        case META_SETBKCOLOR:
            dc.bkColour = colourRef(p.u32(0));
            break;
        case META_SETTEXTCOLOR:
            dc.textColour = colourRef(p.u32(0));
            break;
        case META_SETBKMODE:
            // Other values leave the current mode as it was.
            if (const quint16 mode = p.u16(0); mode == 1 || mode == 2) {
                dc.opaqueBackground = mode == 2;
            }
            break;
        case META_SETMAPMODE:
            c.setMapMode(p.u16(0));
            break;
        case META_SETROP2:
            if (const quint16 rop = p.u16(0); rop >= 1 && rop <= 16) {
                dc.rop2 = rop;
            }
            break;
        case META_SETPOLYFILLMODE:
            dc.fillRule = p.u16(0) == 2 ? Qt::WindingFill : Qt::OddEvenFill;
            break;
        case META_SETSTRETCHBLTMODE:
            dc.smoothStretch = p.u16(0) == 4; // HALFTONE
            break;
        case META_SETTEXTCHAREXTRA:
            dc.charExtra = p.i16(0);
            break;
        case META_SETTEXTALIGN:
            dc.textAlign = p.u16(0);
            break;
        case META_SETWINDOWORG:
            c.setWindowOrg(point(p, 0));
            break;
        case META_SETWINDOWEXT:
            c.setWindowExt(QSizeF(p.i16(2), p.i16(0)));
            break;
        case META_SETVIEWPORTORG:
            c.setViewportOrg(point(p, 0));
            break;
        case META_SETVIEWPORTEXT:
            c.setViewportExt(QSizeF(p.i16(2), p.i16(0)));
            break;
        case META_OFFSETWINDOWORG:
            c.setWindowOrg(dc.windowOrg + point(p, 0));
            break;
        case META_OFFSETVIEWPORTORG:
            c.setViewportOrg(dc.viewportOrg + point(p, 0));
            break;
        case META_SCALEWINDOWEXT:
            // The four values are passed in the reverse of their stored order, last word first.
            c.scaleWindowExt(p.i16(6), p.i16(4), p.i16(2), p.i16(0));
            break;
        case META_SCALEVIEWPORTEXT:
            c.scaleViewportExt(p.i16(6), p.i16(4), p.i16(2), p.i16(0));
            break;
        case META_SAVEDC:
            c.saveDc();
            break;
        case META_RESTOREDC:
            c.restoreDc(p.i16(0));
            break;

        case META_MOVETO:
            c.moveTo(point(p, 0));
            break;
        case META_LINETO:
            c.lineTo(point(p, 0));
            break;
        case META_POLYLINE:
            c.polyline(points(p, 2, count(p, 0)));
            break;
        case META_POLYGON:
            c.polygons({points(p, 2, count(p, 0))});
            break;
        case META_POLYPOLYGON: {
            const qint64 polygons = p.u16(0);
            // Makes sure the whole table of point counts is inside the record before the loop
            // reads it. Each polygon's points are then checked by points.
            p.needItems(2, polygons, 2, "polygons");
            std::vector<std::vector<QPointF>> all;
            // The points of all the polygons follow the table of counts. With two polygons of 3
            // and 4 points, the counts are at 2 and 4, the first points at 6 and the second at 6 +
            // 4 × 3 = 18.
            qint64 at = 2 + 2 * polygons;
            for (qint64 i = 0; i < polygons; ++i) {
                const qint64 n = p.u16(2 + 2 * i);
                all.push_back(points(p, at, n));
                at += 4 * n;
            }
            c.polygons(all);
            break;
        }
        case META_RECTANGLE:
            c.rectangle(rect(p, 0));
            break;
        case META_ROUNDRECT:
            c.roundRect(rect(p, 4), QSizeF(p.i16(2), p.i16(0)));
            break;
        case META_ELLIPSE:
            c.ellipse(rect(p, 0));
            break;
        case META_ARC:
        case META_PIE:
        case META_CHORD: {
            const ArcKind kind = function == META_ARC   ? ArcKind::Arc
                                 : function == META_PIE ? ArcKind::Pie
                                                        : ArcKind::Chord;
            // WMF arcs always run counter-clockwise.
            const bool clockwise = dc.clockwiseArcs;
            dc.clockwiseArcs = false;
            c.arc(kind, rect(p, 8), point(p, 4), point(p, 0));
            // Put back because the DC state outlives this record.
            dc.clockwiseArcs = clockwise;
            break;
        }
        case META_SETPIXEL:
            c.setPixel(point(p, 4), colourRef(p.u32(0)));
            break;

        case META_TEXTOUT: {
            const qint64 n = count(p, 0);
            // The string is padded to a whole word, and the position comes after it: 5 characters
            // take 6 bytes, so the point is read at offset 8.
            const qint64 padded = (n + 1) / 2 * 2;
            const QByteArrayView bytes = p.bytes(2, n);
            c.text(point(p, 2 + padded), ansi(bytes), {}, 0, std::nullopt);
            break;
        }
        case META_EXTTEXTOUT:
            extTextOut(p);
            break;

        case META_SELECTOBJECT:
            // An empty slot changes nothing, and the object selected before stays in effect.
            if (const GdiObject* object = m_objects.get(p.u16(0))) {
                c.select(*object);
            }
            break;
        case META_DELETEOBJECT:
            // The freed slot goes to a later create record if it is then the lowest free one, so
            // ignoring a deletion would shift the slots that follow.
            m_objects.remove(p.u16(0));
            break;
        case META_CREATEPENINDIRECT: {
            Pen pen;
            pen.style = p.u16(0);
            // The width is the first word of a pair; the second, at offset 4, is skipped, which is
            // why the colour starts at 6.
            pen.width = std::abs(p.i16(2));
            pen.colour = colourRef(p.u32(6));
            create(pen);
            break;
        }
        case META_CREATEBRUSHINDIRECT:
            create(logBrush(p.u16(0), p.u32(2), p.u16(6)));
            break;
        case META_CREATEFONTINDIRECT:
            create(logFont(p));
            break;
        case META_DIBCREATEPATTERNBRUSH: {
            Brush brush{Brush::Kind::Pattern, Qt::black, 0, {}};
            // If the record is shorter than 4 bytes, the length is negative and bytes throws
            // Damaged. The other reads of the form p.size() minus an offset rely on the same
            // check.
            brush.pattern = decodePackedDib(p.bytes(4, p.size() - 4), p.u16(2));
            create(brush);
            break;
        }
        case META_CREATEPATTERNBRUSH: {
            Brush brush{Brush::Kind::Pattern, Qt::black, 0, {}};
            brush.pattern = decodeBitmap16(p.bytes(0, p.size()), 28, Qt::black, Qt::white);
            create(brush);
            break;
        }
        case META_CREATEPALETTE:
            // A palette draws nothing but must take its slot. If slots 0 and 1 are taken, it gets
            // 2 and the next object 3; without it that object would land in 2.
            create(GdiObject{});
            break;
        case META_CREATEREGION:
            create(logRegion(p));
            break;

        case META_EXCLUDECLIPRECT:
            c.excludeClipRect(rect(p, 0));
            break;
        case META_INTERSECTCLIPRECT:
            c.intersectClipRect(rect(p, 0));
            break;
        case META_OFFSETCLIPRGN:
            c.offsetClip(point(p, 0));
            break;
        case META_SELECTCLIPREGION:
            // An empty or missing region selects no clipping at all.
            if (const Region* r = region(p.u16(0)); r && !r->rects.empty()) {
                c.combineClip(c.logicalRegion(*r), ClipMode::Copy);
            } else {
                c.combineClip(std::nullopt, ClipMode::Copy);
            }
            break;
        case META_FILLREGION:
            if (const Region* r = region(p.u16(0))) {
                // The slot may be empty or hold something other than a brush, and then nothing is
                // filled.
                if (const GdiObject* brush = m_objects.get(p.u16(2));
                    brush && std::holds_alternative<Brush>(*brush)) {
                    c.fillRegion(c.logicalRegion(*r), std::get<Brush>(*brush));
                }
            }
            break;
        case META_PAINTREGION:
            if (const Region* r = region(p.u16(0))) {
                c.fillRegion(c.logicalRegion(*r), dc.brush);
            }
            break;
        case META_INVERTREGION:
            if (const Region* r = region(p.u16(0))) {
                c.invertRegion(c.logicalRegion(*r));
            }
            break;

        case META_PATBLT:
            c.patternBlt(QRectF(p.i16(10), p.i16(8), p.i16(6), p.i16(4)), p.u32(0));
            break;
        case META_STRETCHDIB: {
            // StretchDIBits: the source rectangle counts from the bitmap's bottom row.
            const QByteArrayView dib = p.bytes(22, p.size() - 22);
            const QImage image = decodePackedDib(dib, p.u16(4));
            const double srcH = p.i16(6);
            const double ySrc = p.i16(10);
            // Turns a distance from the bottom row into one from the top row. For a bitmap 100
            // rows high, a source of 30 rows starting at 10 covers rows 60 to 89 from the top, as
            // 100 - 10 - 30 = 60.
            const double top = dibIsBottomUp(dib) ? image.height() - ySrc - srcH : ySrc;
            c.bitmap(image, QRectF(p.i16(12), top, p.i16(8), srcH),
                     QRectF(p.i16(20), p.i16(18), p.i16(16), p.i16(14)), p.u32(0));
            break;
        }
        case META_SETDIBTODEV:
            setDibToDevice(p);
            break;
        case META_DIBSTRETCHBLT:
            if (hasBitmap(function, p)) {
                const QImage image = decodePackedDib(p.bytes(20, p.size() - 20), 0);
                c.bitmap(image, QRectF(p.i16(10), p.i16(8), p.i16(6), p.i16(4)),
                         QRectF(p.i16(18), p.i16(16), p.i16(14), p.i16(12)), p.u32(0));
            } else {
                c.patternBlt(QRectF(p.i16(20), p.i16(18), p.i16(16), p.i16(14)), p.u32(0));
            }
            break;
        case META_DIBBITBLT:
        case META_BITBLT:
            // The same record with a packed DIB or an old device-dependent bitmap after its fields.
            if (hasBitmap(function, p)) {
                const QByteArrayView bits = p.bytes(16, p.size() - 16);
                // The old bitmap form is given the current text and background colours, so the DC
                // state at this record affects the result.
                const QImage image = function == META_DIBBITBLT
                                         ? decodePackedDib(bits, 0)
                                         : decodeBitmap16(bits, 10, dc.textColour, dc.bkColour);
                const double w = p.i16(10);
                const double h = p.i16(8);
                c.bitmap(image, QRectF(p.i16(6), p.i16(4), w, h), QRectF(p.i16(14), p.i16(12), w, h),
                         p.u32(0));
            } else {
                // This form has an extra word at offset 8 that is skipped, so the destination
                // fields are two bytes further on than with a bitmap: x is at 16, not 14. The
                // stretch records shift in the same way, from 18 to 20.
                c.patternBlt(QRectF(p.i16(16), p.i16(14), p.i16(12), p.i16(10)), p.u32(0));
            }
            break;
        case META_STRETCHBLT:
            if (hasBitmap(function, p)) {
                const QImage image =
                    decodeBitmap16(p.bytes(20, p.size() - 20), 10, dc.textColour, dc.bkColour);
                c.bitmap(image, QRectF(p.i16(10), p.i16(8), p.i16(6), p.i16(4)),
                         QRectF(p.i16(18), p.i16(16), p.i16(14), p.i16(12)), p.u32(0));
            } else {
                c.patternBlt(QRectF(p.i16(20), p.i16(18), p.i16(16), p.i16(14)), p.u32(0));
            }
            break;
        default:
            break; // palettes, escapes and the rest draw nothing here
        }
    }

    // The bitmap-blit records come in two forms; the short one carries no bitmap.
    static bool hasBitmap(quint16 function, const RecordView& p) {
        // Adds back the 6 bytes of size and function that the view leaves out. For META_DIBBITBLT,
        // 0x0940, the high byte is 9, so a record of 12 words, with 18 bytes of parameters, has no
        // bitmap; any other length counts as having one.
        const qint64 words = (p.size() + 6) / 2;
        return words != (function >> 8) + 3;
    }

    static Font logFont(const RecordView& p) {
        Font font;
        font.height = p.i16(0);
        font.width = p.i16(2);
        font.escapement = p.i16(4);
        font.weight = p.i16(8);
        font.italic = p.u8(10) != 0;
        font.underline = p.u8(11) != 0;
        font.strikeOut = p.u8(12) != 0;
        font.charset = p.u8(13);
        font.pitchAndFamily = p.u8(17);
        // The name may fill its 32 bytes without a terminator or be cut short by the end of the
        // record, so the length is the smaller of the two. The read at 17 above has already proved
        // that the record holds at least 18 bytes.
        const QByteArrayView face = p.bytes(18, std::min<qint64>(32, p.size() - 18));
        const qsizetype end = face.indexOf('\0');
        font.face = decodeAnsi(end < 0 ? face : face.first(end), font.charset);
        return font;
    }

    // A region object: its scans, or its bounding box when the scans cannot be read.
    static Region logRegion(const RecordView& p) {
        Region region;
        const QRect bounds(QPoint(p.i16(14), p.i16(16)), QPoint(p.i16(18), p.i16(20)));
        const qint64 scans = p.i16(10);
        qint64 at = 22;
        // A negative or zero count skips the loop, and the bounding box is used instead. If a scan
        // is cut off, the loop ends and the rectangles read so far are kept.
        for (qint64 s = 0; s < scans && p.has(at, 6); ++s) {
            const qint64 xs = p.u16(at);
            const qint64 top = p.i16(at + 2);
            const qint64 bottom = p.i16(at + 4);
            // The extra 2 bytes are a word after the x values, which the step at the end of the
            // loop also passes over.
            if (!p.has(at + 6, xs * 2 + 2)) {
                break;
            }
            // The x values are pairs of left and right, so 4 values give two rectangles of the
            // same height. An odd last value has no partner and is left out.
            for (qint64 i = 0; i + 1 < xs && region.rects.size() < size_t(maxRegionRects); i += 2) {
                const int left = p.i16(at + 6 + 2 * i);
                const int right = p.i16(at + 8 + 2 * i);
                if (right > left && bottom > top) {
                    region.rects.emplace_back(QPoint(left, int(top)), QPoint(right, int(bottom)));
                }
            }
            // 6 bytes of fields, 2 for each x value and 2 for the closing word: a scan with 4
            // values takes 16 bytes.
            at += 6 + xs * 2 + 2;
        }
        if (region.rects.empty() && bounds.right() > bounds.left() && bounds.bottom() > bounds.top()) {
            region.rects.push_back(bounds);
        }
        return region;
    }

    void extTextOut(const RecordView& p) {
        const QPointF reference = point(p, 0);
        const qint64 n = count(p, 4);
        const quint16 options = p.u16(6);
        qint64 at = 8;
        std::optional<QRectF> box;
        if (options & 0x6) { // ETO_OPAQUE | ETO_CLIPPED: a rectangle left, top, right, bottom
            box = QRectF(QPointF(p.i16(8), p.i16(10)), QPointF(p.i16(12), p.i16(14)));
            // The string follows the rectangle when there is one and otherwise starts at 8, right
            // after the options.
            at = 16;
        }
        const QByteArrayView bytes = p.bytes(at, n);
        const QString text = ansi(bytes);
        std::vector<double> dx;
        const qint64 dxAt = at + (n + 1) / 2 * 2;
        // There is one advance for each byte of the string, so they can be used only if each byte
        // became one character. In Shift_JIS, 4 bytes may decode to 2 characters, and dx then
        // stays empty. It also stays empty if the record ends before the last advance.
        if (text.size() == n && p.has(dxAt, n * 2)) {
            for (qint64 i = 0; i < n; ++i) {
                dx.push_back(p.i16(dxAt + 2 * i));
            }
        }
        m_canvas->text(reference, text, dx, options, box);
    }

    void setDibToDevice(const RecordView& p) {
        const quint16 usage = p.u16(0);
        const qint64 scans = p.u16(2);
        const qint64 startScan = p.u16(4);
        const double ySrc = p.i16(6);
        const double xSrc = p.i16(8);
        const double h = p.i16(10);
        const double w = p.i16(12);
        const QRectF destination(p.i16(16), p.i16(14), w, h);
        const QByteArrayView dib = p.bytes(18, p.size() - 18);
        QImage image = decodePackedDib(dib, usage);
        double top = ySrc;
        // No image from the whole DIB leads to a second attempt that treats the data as a band of
        // scan lines.
        if (image.isNull()) {
            // The record may carry only some of the bitmap's scan lines.
            const qint64 infoBytes = dibInfoBytes(dib, usage);
            // Without a usable header length or any rows there is nothing to decode, and the
            // record is skipped without an error.
            if (infoBytes < 0 || scans == 0) {
                return;
            }
            // The header is given the number of rows the record declares, so that it agrees with
            // the bits that follow.
            const QByteArray info = withRows(dib.first(qsizetype(infoBytes)), scans);
            image = decodeDib(info, dib.sliced(qsizetype(infoBytes)), usage);
            // Measures the source rectangle from the band's first row. In a bottom-up bitmap, 10
            // scans from scan 40 hold scans 49 down to 40; for a source of 100 rows from 0, top is
            // 40 + 10 - 0 - 100 = -50, so the band lies 50 rows below the top of the source.
            top = dibIsBottomUp(dib) ? double(startScan + scans) - ySrc - h : ySrc - double(startScan);
        } else if (dibIsBottomUp(dib)) {
            top = image.height() - ySrc - h;
        }
        m_canvas->bitmap(image, QRectF(xSrc, top, w, h), destination, srcCopy);
    }

    // Held by reference, and the record views point into it, so the caller's array must outlive
    // the player and stay unchanged while it plays.
    const QByteArray& m_data;
    QString m_fileName;
    bool m_placeable = false;
    QRectF m_bounds; // left, top, right, bottom as stored
    quint16 m_unitsPerInch = 0;
    // Where the METAHEADER begins: 0, or 22 after a placeable header.
    qint64 m_headerStart = 0;
    qint64 m_declaredWords = 0;
    // The part of logical space that fills the picture. naturalSize sets it, and play copies it
    // into the DC.
    QRectF m_window;
    std::optional<GdiCanvas> m_canvas;
    // Filled in record order during the drawing walk; the first walk in naturalSize does not touch
    // it.
    ObjectTable m_objects;
};

} // namespace

QImage readWindowsMetafile(const QByteArray& data, const QString& fileName) {
    try {
        // The player is a temporary, so its canvas and objects are gone when this returns, and the
        // image is the one thing that remains. If memory runs out anywhere in the play, the caller
        // gets a Failure as for a damaged file.
        return WmfPlayer(data, fileName).play();
    } catch (const std::bad_alloc&) {
        metafile::failFile(fileName, QStringLiteral("there is not enough memory to draw it"));
    }
}

} // namespace murivo
