// The drawing half of the GDI canvas: pens and brushes as Qt's, figures, paths, regions, text and bitmaps,
// all in device points (integer coordinates naming the picture's pixels) as GDI draws them.
#include "picture/metafile/GdiCanvas.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainterPathStroker>

#include <algorithm>
#include <array>
#include <cmath>

namespace murivo::metafile {

namespace {

// Maps a GDI ROP2 code to the Qt composition with the pen or brush as source. The two notations
// meet through De Morgan: R2_NOTMERGEPEN is not (pen or destination), which Qt spells as not
// source and not destination. R2_NOP (11) has no case and would fall into the copying default, so
// paint() has to return before applyRop2() for that code.
QPainter::CompositionMode rop2Mode(int rop2) {
    switch (rop2) {
    case 1: // R2_BLACK
        return QPainter::RasterOp_ClearDestination;
    case 2: // R2_NOTMERGEPEN
        return QPainter::RasterOp_NotSourceAndNotDestination;
    case 3: // R2_MASKNOTPEN
        return QPainter::RasterOp_NotSourceAndDestination;
    case 4: // R2_NOTCOPYPEN
        return QPainter::RasterOp_NotSource;
    case 5: // R2_MASKPENNOT
        return QPainter::RasterOp_SourceAndNotDestination;
    case 6: // R2_NOT
        return QPainter::RasterOp_NotDestination;
    case 7: // R2_XORPEN
        return QPainter::RasterOp_SourceXorDestination;
    case 8: // R2_NOTMASKPEN
        return QPainter::RasterOp_NotSourceOrNotDestination;
    case 9: // R2_MASKPEN
        return QPainter::RasterOp_SourceAndDestination;
    case 10: // R2_NOTXORPEN
        return QPainter::RasterOp_NotSourceXorDestination;
    case 12: // R2_MERGENOTPEN
        return QPainter::RasterOp_NotSourceOrDestination;
    case 14: // R2_MERGEPENNOT
        return QPainter::RasterOp_SourceOrNotDestination;
    case 15: // R2_MERGEPEN
        return QPainter::RasterOp_SourceOrDestination;
    case 16: // R2_WHITE
        return QPainter::RasterOp_SetDestination;
    default: // R2_COPYPEN and anything unknown
        return QPainter::CompositionMode_SourceOver;
    }
}

// The composition for a ROP3 code that combines a source bitmap with the destination.
QPainter::CompositionMode sourceRopMode(quint32 rop) {
    // The operation's index is the third byte of the code: SRCAND is 0x008800C6, and shifting by
    // 16 and masking leaves 0x88. The low word plays no part in the choice.
    switch ((rop >> 16) & 0xFF) {
    case 0x88: // SRCAND
        return QPainter::RasterOp_SourceAndDestination;
    case 0xEE: // SRCPAINT
        return QPainter::RasterOp_SourceOrDestination;
    case 0x66: // SRCINVERT
        return QPainter::RasterOp_SourceXorDestination;
    case 0x44: // SRCERASE
        return QPainter::RasterOp_SourceAndNotDestination;
    case 0x33: // NOTSRCCOPY
        return QPainter::RasterOp_NotSource;
    case 0x11: // NOTSRCERASE
        return QPainter::RasterOp_NotSourceAndNotDestination;
    case 0xBB: // MERGEPAINT
        return QPainter::RasterOp_NotSourceOrDestination;
    default: // SRCCOPY and the rest: the bitmap is copied
        return QPainter::CompositionMode_SourceOver;
    }
}

// The index byte is a truth table whose bit number is 4 * pattern + 2 * source + destination. Bits
// 2, 3, 6 and 7 hold the results for a source of 1, bits 0, 1, 4 and 5 those for 0; shifting by
// two lines them up, and a difference means the source matters. For SRCCOPY, 0xCC, this compares
// 0x33 with 0x00: used. For PATCOPY, 0xF0, it compares 0x30 with 0x30: not used.
bool ropUsesSource(quint32 rop) {
    const quint32 index = (rop >> 16) & 0xFF;
    return ((index >> 2) & 0x33) != (index & 0x33);
}

Qt::BrushStyle hatchStyle(quint32 hatch) {
    switch (hatch) {
    case 0: // HS_HORIZONTAL
        return Qt::HorPattern;
    case 1: // HS_VERTICAL
        return Qt::VerPattern;
    case 2: // HS_FDIAGONAL: top left to bottom right
        return Qt::FDiagPattern;
    case 3: // HS_BDIAGONAL
        return Qt::BDiagPattern;
    case 4: // HS_CROSS
        return Qt::CrossPattern;
    case 5: // HS_DIAGCROSS
        return Qt::DiagCrossPattern;
    // An unknown hatch code still fills, as a plain area in the brush colour.
    default:
        return Qt::SolidPattern;
    }
}

// Ties a Windows face name to the generic family and style hint that stand in when the face is not
// installed. The whole name must match, without regard to case, so "Arial Narrow" does not match
// "Arial".
struct FaceMapping {
    const char* face;
    const char* generic;
    QFont::StyleHint hint;
};

// The size must equal the number of entries. More entries would not compile, while fewer would
// leave null face pointers at the end for the loop in qtFontFamily() to run into.
constexpr std::array<FaceMapping, 24> knownFaces{{
    {"Arial", "sans-serif", QFont::SansSerif},
    {"Helvetica", "sans-serif", QFont::SansSerif},
    {"Helv", "sans-serif", QFont::SansSerif},
    {"MS Sans Serif", "sans-serif", QFont::SansSerif},
    {"Microsoft Sans Serif", "sans-serif", QFont::SansSerif},
    {"MS Shell Dlg", "sans-serif", QFont::SansSerif},
    {"Tahoma", "sans-serif", QFont::SansSerif},
    {"Verdana", "sans-serif", QFont::SansSerif},
    {"Segoe UI", "sans-serif", QFont::SansSerif},
    {"Calibri", "sans-serif", QFont::SansSerif},
    {"System", "sans-serif", QFont::SansSerif},
    {"Swiss", "sans-serif", QFont::SansSerif},
    {"Times New Roman", "serif", QFont::Serif},
    {"Times", "serif", QFont::Serif},
    {"Tms Rmn", "serif", QFont::Serif},
    {"MS Serif", "serif", QFont::Serif},
    {"Georgia", "serif", QFont::Serif},
    {"Cambria", "serif", QFont::Serif},
    {"Roman", "serif", QFont::Serif},
    {"Courier New", "monospace", QFont::TypeWriter},
    {"Courier", "monospace", QFont::TypeWriter},
    {"Lucida Console", "monospace", QFont::TypeWriter},
    {"Consolas", "monospace", QFont::TypeWriter},
    {"Fixedsys", "monospace", QFont::TypeWriter},
}};

// The Qt font for a logical font, without its size: the face name first, then a generic family chosen
// from the face or the font's family bits.
QFont qtFontFamily(const Font& font) {
    const QString face = font.face.trimmed();
    const char* generic = "sans-serif";
    QFont::StyleHint hint = QFont::SansSerif;
    // Three sources decide the generic family, each overriding the one before: the family bits in
    // the high nibble, then the fixed pitch flag, then the table of known faces. "Courier New"
    // recorded with 0x12 (roman, variable pitch) starts as serif, passes the pitch test unchanged
    // and ends as monospace through the table.
    switch (font.pitchAndFamily & 0xF0) {
    case 0x10: // FF_ROMAN
        generic = "serif";
        hint = QFont::Serif;
        break;
    case 0x30: // FF_MODERN
        generic = "monospace";
        hint = QFont::TypeWriter;
        break;
    // Script and decorative fonts change just the hint; their generic family stays sans-serif.
    case 0x40: // FF_SCRIPT
        hint = QFont::Cursive;
        break;
    case 0x50: // FF_DECORATIVE
        hint = QFont::Decorative;
        break;
    default:
        break;
    }
    if ((font.pitchAndFamily & 0x3) == 1) { // FIXED_PITCH
        generic = "monospace";
        hint = QFont::TypeWriter;
    }
    for (const FaceMapping& mapping : knownFaces) {
        if (face.compare(QLatin1String(mapping.face), Qt::CaseInsensitive) == 0) {
            generic = mapping.generic;
            hint = mapping.hint;
            break;
        }
    }
    QFont qt;
    QStringList families;
    // An empty face name is left out of the list, so that the generic family becomes the first
    // choice.
    if (!face.isEmpty()) {
        families << face;
    }
    families << QString::fromLatin1(generic);
    qt.setFamilies(families);
    // The second argument sets the font's style strategy. It keeps text free of blended edge
    // colours, and paintText() reads it back when it fills large glyphs as outlines.
    qt.setStyleHint(hint, QFont::NoAntialias);
    // A weight of 0 means "don't care" in a logical font and becomes the normal 400. Other values
    // share Qt's scale, so 700 stays bold, and the clamp keeps them in the 1 to 1000 that Qt
    // accepts.
    qt.setWeight(QFont::Weight(font.weight <= 0 ? 400 : std::clamp(font.weight, 1, 1000)));
    qt.setItalic(font.italic);
    qt.setUnderline(font.underline);
    qt.setStrikeOut(font.strikeOut);
    // Kerning would shift glyphs away from the plain sum of their advances, which GDI's text
    // output does not do by itself.
    qt.setKerning(false);
    return qt;
}

// The ExtTextOut option bits that text() looks at: fill the rectangle with the background colour,
// clip the text to it, and treat the string as glyph indices.
constexpr quint32 etoOpaque = 0x2;
constexpr quint32 etoClipped = 0x4;
constexpr quint32 etoGlyphIndex = 0x10;

} // namespace

// ---- Paths ---------------------------------------------------------------------------------------------

void GdiCanvas::fillPath() {
    // The stored path is already in device points, so it serves as area and outline alike. It is
    // given up afterwards even if paint() found nothing to draw, because filling or stroking
    // consumes a path in GDI.
    paint(m_path, m_path, true, false);
    abortPath();
}

void GdiCanvas::strokePath() {
    paint(m_path, m_path, false, true);
    abortPath();
}

void GdiCanvas::strokeAndFillPath() {
    paint(m_path, m_path, true, true);
    abortPath();
}

// Replaces the path by the outline of its own stroke, taking caps, joins and dashes from the
// current pen. The path stays in device points and is kept, so a later fill or clip selection
// works on the widened shape. An empty path or a degenerate mapping leaves it as it was.
void GdiCanvas::widenPath() {
    const auto t = transform();
    if (!t || m_path.isEmpty()) {
        return;
    }
    QPainterPathStroker stroker(qtPen(t, m_path.boundingRect()));
    // qtPen() gives a thin pen the width 0, Qt's sign for a cosmetic line, which has no area to
    // outline. The stroker is therefore given at least one pixel.
    stroker.setWidth(std::max(1.0, penDeviceWidth(*t)));
    m_path = stroker.createStroke(m_path);
}

void GdiCanvas::selectClipPath(ClipMode mode) {
    QRegion region;
    // The path arrives as several polygons, and the fill rule has to hold between them as well as
    // within each one. Under the odd-even rule an area covered by two parts drops out again, hence
    // the exclusive or; under the winding rule the parts are simply united.
    for (const QPolygonF& polygon : m_path.toFillPolygons()) {
        const QRegion part(polygon.toPolygon(), m_dc.fillRule);
        region = m_dc.fillRule == Qt::OddEvenFill ? region.xored(part) : region.united(part);
    }
    // Path points can lie far outside the picture, so the region is cut to the image plus a border
    // of one pixel before it is combined with the clip.
    combineClip(region.intersected(m_image.rect().adjusted(-1, -1, 1, 1)), mode);
    abortPath();
}

// ---- Painting ------------------------------------------------------------------------------------------

double GdiCanvas::penDeviceWidth(const QTransform& t) const {
    // The length of the mapped logical x unit, so the horizontal scale alone decides the pen
    // width, also under rotation. A pen of 2 units at a scale of 1.3 gives 2.6 and is rounded to 3
    // pixels; a pen of width 0 stays 0 and is drawn thin.
    const double scale = std::hypot(t.m11(), t.m12());
    const double width = std::round(std::abs(m_dc.pen.width) * scale);
    // Wider than the picture covers it all; Qt takes no pen of 32768 pixels or more.
    const double largest = std::min(2.0 * (m_image.width() + m_image.height()) + 2, 32767.0);
    return std::min(width, largest);
}

// Builds the Qt pen for painting in device points. Without a mapping the pen is thin. The extent
// is the bounding box of what will be stroked and serves just to judge whether a dash pattern is
// affordable.
QPen GdiCanvas::qtPen(const std::optional<QTransform>& t, const QRectF& extent) const {
    const Pen& pen = m_dc.pen;
    const double width = t ? penDeviceWidth(*t) : 0;
    // Pens of up to one pixel become cosmetic, with a Qt width of 0. paint() tests for exactly
    // this 0 to decide whether the outline must be moved to the pixel centres.
    const bool cosmetic = width <= 1;
    QPen qt(pen.colour);
    qt.setWidthF(cosmetic ? 0 : width);
    switch (pen.style & 0xF00) {
    case 0x100: // PS_ENDCAP_SQUARE
        qt.setCapStyle(Qt::SquareCap);
        break;
    case 0x200: // PS_ENDCAP_FLAT
        qt.setCapStyle(Qt::FlatCap);
        break;
    default:
        // GDI leaves out the last pixel of a thin line.
        qt.setCapStyle(cosmetic ? Qt::FlatCap : Qt::RoundCap);
        break;
    }
    switch (pen.style & 0xF000) {
    case 0x1000: // PS_JOIN_BEVEL
        qt.setJoinStyle(Qt::BevelJoin);
        break;
    case 0x2000: // PS_JOIN_MITER
        qt.setJoinStyle(Qt::MiterJoin);
        break;
    default:
        qt.setJoinStyle(Qt::RoundJoin);
        break;
    }
    // Dash lengths: a thin pen's in pixels, a wide pen's in pen widths.
    QList<qreal> dashes;
    // Qt measures dash patterns in pen widths, and a cosmetic pen counts as one pixel. PS_DASH
    // thus gives a thin pen 18 pixels on and 6 off, and a pen 4 pixels wide 12 on and 4 off before
    // its caps are added.
    switch (pen.style & 0xF) {
    case 1: // PS_DASH
        dashes = cosmetic ? QList<qreal>{18, 6} : QList<qreal>{3, 1};
        break;
    case 2: // PS_DOT
        dashes = cosmetic ? QList<qreal>{3, 3} : QList<qreal>{1, 1};
        break;
    case 3: // PS_DASHDOT
        dashes = cosmetic ? QList<qreal>{9, 6, 3, 6} : QList<qreal>{3, 1, 1, 1};
        break;
    case 4: // PS_DASHDOTDOT
        dashes = cosmetic ? QList<qreal>{9, 3, 3, 3, 3, 3} : QList<qreal>{3, 1, 1, 1, 1, 1};
        break;
    case 7: // PS_USERSTYLE
        // Raising each length to at least 0.1 keeps the pattern's sum above zero, which the
        // division for the repeats below relies on. An empty list leaves the line solid.
        for (const qreal d : pen.userDashes) {
            dashes << std::max(d, 0.1);
        }
        // Qt wants dash and gap in pairs. An odd list is doubled, so 3, 1, 2 becomes 3, 1, 2, 3,
        // 1, 2, and dashes and gaps swap roles on the second round.
        if (dashes.size() % 2 != 0) {
            dashes += dashes;
        }
        break;
    case 8: // PS_ALTERNATE
        dashes = {1, 1};
        break;
    // The remaining styles are drawn solid. PS_INSIDEFRAME (6) is among them; its effect is made
    // by insideFrame(), which shrinks the box instead of changing the pen.
    default:
        break;
    }
    if (!dashes.isEmpty()) {
        // A wide dashed pen along a very long outline would be split into millions of dashes.
        double pattern = 0;
        for (const qreal d : dashes) {
            pattern += d;
        }
        // Estimates how often the pattern repeats, with width plus height standing for the
        // outline's length. A pen 2 pixels wide with the pattern 1, 1 repeats every 4 pixels;
        // across an extent of 50000 by 50000 that is 25000 times, over the limit, so the line is
        // drawn solid.
        const double repeats = (extent.width() + extent.height()) / (std::max(1.0, width) * pattern);
        if (cosmetic || repeats < 20000) {
            qt.setDashPattern(dashes);
        }
    }
    return qt;
}

QBrush GdiCanvas::qtBrush(const Brush& brush) const {
    switch (brush.kind) {
    case Brush::Kind::Null:
        return Qt::NoBrush;
    case Brush::Kind::Hatched:
        return QBrush(brush.colour, hatchStyle(brush.hatch));
    case Brush::Kind::Pattern:
        // A pattern brush without an image falls back to its plain colour.
        if (!brush.pattern.isNull()) {
            return QBrush(brush.pattern);
        }
        return QBrush(brush.colour);
    case Brush::Kind::Solid:
        break;
    }
    return QBrush(brush.colour);
}

// Sets the composition from the device context for paint(). Drawing that must ignore ROP2, such as
// text, bitmaps and regions, sets its own composition before it paints, so no method may count on
// the mode left by another.
void GdiCanvas::applyRop2() {
    m_painter.setCompositionMode(rop2Mode(m_dc.rop2));
}

// The common end of most shape methods. With an open path just the outline is recorded, since the
// area is a variant made for direct painting; otherwise the figure is stroked, and filled as well
// if it is closed.
void GdiCanvas::figure(const QPainterPath& area, const QPainterPath& outline, bool closed) {
    if (outline.isEmpty()) {
        return;
    }
    if (m_pathOpen) {
        m_path.addPath(outline);
        // The added figure ends somewhere other than the current position. The flag makes the next
        // line or curve start again from that position instead of continuing from this figure.
        m_pathNeedsMove = true;
        return;
    }
    paint(area, outline, closed, true);
}

// Paints paths given in device points with the current pen, brush and ROP2. Filling and stroking
// drop out separately, for a null brush, a null pen or an empty path, and if both drop out the
// painter is not touched.
void GdiCanvas::paint(const QPainterPath& area, const QPainterPath& outline, bool fill, bool stroke) {
    if (m_dc.rop2 == 11) { // R2_NOP
        return;
    }
    const bool filling = fill && m_dc.brush.kind != Brush::Kind::Null && !area.isEmpty();
    const bool stroking = stroke && !m_dc.pen.isNull() && !outline.isEmpty();
    if (!filling && !stroking) {
        return;
    }
    // The mapping is needed here just for the pen's width, because the paths are mapped already. A
    // path recorded earlier can therefore still be painted under a degenerate mapping, with a thin
    // pen and a margin of 2.
    const auto t = transform();
    const QRectF bounds =
        (filling ? area.boundingRect() : QRectF()) | (stroking ? outline.boundingRect() : QRectF());
    const double margin = t ? penDeviceWidth(*t) + 1 : 2;
    charge(bounds.adjusted(-margin, -margin, margin, margin));
    applyClip();
    // The paths are in picture pixels, so a transform left on the painter would map them a second
    // time.
    m_painter.setTransform(QTransform());
    applyRop2();
    m_painter.setBackground(m_dc.bkColour);
    m_painter.setBackgroundMode(m_dc.opaqueBackground ? Qt::OpaqueMode : Qt::TransparentMode);
    // The fill comes first so that the outline lies on top of it. With a combining ROP2 such as
    // XOR the order also decides which pixels the pen meets where the two overlap.
    if (filling) {
        QPainterPath filled = area;
        // The rule is set on a copy at painting time, so a recorded path follows the fill mode in
        // force when it is filled, not the one in force when it was built.
        filled.setFillRule(m_dc.fillRule);
        m_painter.setPen(Qt::NoPen);
        m_painter.setBrush(qtBrush(m_dc.brush));
        m_painter.drawPath(filled);
    }
    if (stroking) {
        // Device points name pixels. Qt draws a thin line through integer points into the pixels right of
        // and below them, as GDI does; a wide pen is centred on the pixels' centres.
        const QPen pen = qtPen(t, bounds);
        m_painter.setBrush(Qt::NoBrush);
        m_painter.setPen(pen);
        m_painter.drawPath(pen.widthF() == 0 ? outline : outline.translated(0.5, 0.5));
    }
}

// ---- Lines and shapes ----------------------------------------------------------------------------------

void GdiCanvas::moveTo(QPointF p) {
    // A move inside an open path just leaves a note. The path itself moves when something is next
    // drawn, so several moves in a row add no empty figures.
    m_dc.position = p;
    if (m_pathOpen) {
        m_pathNeedsMove = true;
    }
}

// The current position advances even if the mapping is degenerate and nothing is drawn, because
// later records continue from it.
void GdiCanvas::lineTo(QPointF p) {
    if (const auto t = transform()) {
        if (m_pathOpen) {
            ensurePathAt(m_dc.position);
            m_path.lineTo(toDevice(*t, p));
        } else {
            QPainterPath line(toDevice(*t, m_dc.position));
            line.lineTo(toDevice(*t, p));
            paint(line, line, false, true);
        }
    }
    m_dc.position = p;
}

// Starts at its own first point and neither reads nor changes the current position, unlike
// polylineTo().
void GdiCanvas::polyline(const std::vector<QPointF>& points) {
    const auto t = transform();
    if (!t || points.size() < 2) {
        return;
    }
    QPainterPath path(toDevice(*t, points.front()));
    for (size_t i = 1; i < points.size(); ++i) {
        path.lineTo(toDevice(*t, points[i]));
    }
    figure(path, path, false);
}

void GdiCanvas::polylineTo(const std::vector<QPointF>& points) {
    if (points.empty()) {
        return;
    }
    if (const auto t = transform()) {
        if (m_pathOpen) {
            ensurePathAt(m_dc.position);
            for (const QPointF& p : points) {
                m_path.lineTo(toDevice(*t, p));
            }
        } else {
            QPainterPath path(toDevice(*t, m_dc.position));
            for (const QPointF& p : points) {
                path.lineTo(toDevice(*t, p));
            }
            paint(path, path, false, true);
        }
    }
    m_dc.position = points.back();
}

void GdiCanvas::polyBezier(const std::vector<QPointF>& points) {
    const auto t = transform();
    if (!t || points.size() < 4) {
        return;
    }
    QPainterPath path(toDevice(*t, points.front()));
    // Each curve takes two control points and an end point, and starts where the previous one
    // ended. An incomplete group at the end is ignored: with 6 points the first curve uses 1 to 3,
    // and points 4 and 5 are left out.
    for (size_t i = 1; i + 2 < points.size(); i += 3) {
        path.cubicTo(toDevice(*t, points[i]), toDevice(*t, points[i + 1]), toDevice(*t, points[i + 2]));
    }
    figure(path, path, false);
}

void GdiCanvas::polyBezierTo(const std::vector<QPointF>& points) {
    // Rounds down to whole groups of three. With 5 points, 3 are used and the current position
    // becomes the third point, not the fifth.
    const size_t used = points.size() / 3 * 3;
    if (used == 0) {
        return;
    }
    if (const auto t = transform()) {
        QPainterPath own(toDevice(*t, m_dc.position));
        if (m_pathOpen) {
            ensurePathAt(m_dc.position);
        }
        // The same loop serves both cases: it extends the open path, already brought to the
        // current position, or a path of its own that is painted at once.
        QPainterPath& path = m_pathOpen ? m_path : own;
        for (size_t i = 0; i < used; i += 3) {
            path.cubicTo(toDevice(*t, points[i]), toDevice(*t, points[i + 1]), toDevice(*t, points[i + 2]));
        }
        if (!m_pathOpen) {
            paint(own, own, false, true);
        }
    }
    m_dc.position = points[used - 1];
}

void GdiCanvas::polyDraw(const std::vector<QPointF>& points, const std::vector<quint8>& types) {
    const auto t = transform();
    // Points and types are separate lists; the shorter one sets the limit, so neither is read past
    // its end.
    const size_t count = std::min(points.size(), types.size());
    if (!t || count == 0) {
        return;
    }
    QPainterPath own(toDevice(*t, m_dc.position));
    if (m_pathOpen) {
        ensurePathAt(m_dc.position);
    }
    QPainterPath& path = m_pathOpen ? m_path : own;
    // Closing a figure returns the current position to where the figure began: the latest
    // PT_MOVETO, or the position on entry if there was none.
    QPointF figureStart = m_dc.position;
    for (size_t i = 0; i < count; ++i) {
        // Masks off the close flag in bit 0, so a PT_LINETO with the flag, 0x3, is still
        // recognised as 0x2. The full value is tested after the point is drawn.
        const quint8 type = types[i] & 0x6;
        if (type == 0x6) { // PT_MOVETO
            path.moveTo(toDevice(*t, points[i]));
            figureStart = points[i];
            m_dc.position = points[i];
        } else if (type == 0x2) { // PT_LINETO
            path.lineTo(toDevice(*t, points[i]));
            m_dc.position = points[i];
        } else if (type == 0x4 && i + 2 < count) { // PT_BEZIERTO: three points
            path.cubicTo(toDevice(*t, points[i]), toDevice(*t, points[i + 1]), toDevice(*t, points[i + 2]));
            // Moves on to the curve's end point, so that the close flag below is read from the
            // last of its three types.
            i += 2;
            m_dc.position = points[i];
        } else {
            // A type without a meaning, or a curve with fewer than three points left, ends the
            // loop. What was built up to here is still drawn.
            break;
        }
        if (types[i] & 0x1) { // PT_CLOSEFIGURE
            path.closeSubpath();
            m_dc.position = figureStart;
        }
    }
    if (!m_pathOpen) {
        paint(own, own, false, true);
    }
}

void GdiCanvas::polyFigures(const std::vector<std::vector<QPointF>>& figures, bool closed) {
    const auto t = transform();
    if (!t) {
        return;
    }
    // The figures share one path, so the fill rule works across them: under the odd-even rule a
    // polygon inside another becomes a hole. Painting them one by one would fill it.
    QPainterPath path;
    for (const auto& points : figures) {
        if (points.size() < 2) {
            continue;
        }
        path.moveTo(toDevice(*t, points.front()));
        for (size_t i = 1; i < points.size(); ++i) {
            path.lineTo(toDevice(*t, points[i]));
        }
        if (closed) {
            path.closeSubpath();
        }
    }
    figure(path, path, closed);
}

void GdiCanvas::polygons(const std::vector<std::vector<QPointF>>& polygons) {
    polyFigures(polygons, true);
}

void GdiCanvas::polylines(const std::vector<std::vector<QPointF>>& polylines) {
    polyFigures(polylines, false);
}

namespace {

// A box shrunk so that a wide PS_INSIDEFRAME pen stays inside it.
QRectF insideFrame(const QRectF& box, const Pen& pen, double width) {
    if ((pen.style & 0xF) != 6 || width <= 1) {
        return box;
    }
    // The outline runs through the edge pixels, so a pen of 5 pixels reaches 2 beyond them, and an
    // inset of 2 turns a box of 100 by 60 into 96 by 56. Limiting the inset to half the box lets a
    // small box collapse to a line or point instead of turning inside out.
    const double inset = std::min({(width - 1) / 2, box.width() / 2, box.height() / 2});
    return box.adjusted(inset, inset, -inset, -inset);
}

// The angle, in Qt's degrees (counter-clockwise on the screen), of the point where the ray from the centre
// of the ellipse towards a point meets the ellipse.
double ellipseAngle(const QRectF& box, QPointF towards) {
    const QPointF c = box.center();
    const double rx = std::max(box.width() / 2, 1e-9);
    const double ry = std::max(box.height() / 2, 1e-9);
    // Dividing by the radii turns the ellipse into a circle, which gives the angle as Qt's arcs
    // count it; y is negated because it grows downwards. For a box of 200 by 100 at the origin and
    // the point (200, 0) the offsets become 1 and 1, so 45 degrees, although the ray itself is
    // flatter. The tiny minimum radius avoids a division by zero.
    return std::atan2(-(towards.y() - c.y()) / ry, (towards.x() - c.x()) / rx) * 180.0 / M_PI;
}

// The sweep from one angle to another, in degrees, counter-clockwise (positive) or clockwise.
double sweepBetween(double from, double to, bool clockwise) {
    // The remainder keeps the sign of the difference. From 350 to 10 degrees it is -340: clockwise
    // that is the answer, counter-clockwise adding 360 gives 20. Equal angles give a full turn of
    // 360 or -360 rather than nothing, as GDI draws a whole ellipse when both rays coincide.
    double sweep = std::fmod(to - from, 360.0);
    if (clockwise) {
        if (sweep >= 0) {
            sweep -= 360;
        }
    } else if (sweep <= 0) {
        sweep += 360;
    }
    return sweep;
}

QPainterPath arcPath(ArcKind kind, const QRectF& box, double from, double sweep) {
    QPainterPath path;
    // A pie runs from the centre along the arc and back. The other kinds start on the ellipse
    // itself, where arcMoveTo() prevents a line from the path's origin; a chord is then closed by
    // a straight line, while Arc and ArcTo stay open.
    if (kind == ArcKind::Pie) {
        path.moveTo(box.center());
        path.arcTo(box, from, sweep);
        path.closeSubpath();
    } else {
        path.arcMoveTo(box, from);
        path.arcTo(box, from, sweep);
        if (kind == ArcKind::Chord) {
            path.closeSubpath();
        }
    }
    return path;
}

} // namespace

// Draws a figure defined by a box. The shape callback adds itself to a path for a given rectangle
// and receives the scales from logical units to the units of that rectangle, so the same callback
// works in device points and in logical units.
template <class Shape> void GdiCanvas::boxFigure(const QRectF& box, bool straight, Shape&& shape) {
    const auto t = transform();
    if (!t) {
        return;
    }
    const double sx = std::hypot(t->m11(), t->m12());
    const double sy = std::hypot(t->m21(), t->m22());
    if (const auto device = deviceBox(*t, box)) {
        const bool outlined = !m_dc.pen.isNull();
        QPainterPath outline;
        shape(outline, insideFrame(device->outline(), m_dc.pen, penDeviceWidth(*t)), sx, sy);
        QPainterPath area;
        // A straight figure is built twice, because the area to fill and the line through the edge
        // pixels are different rectangles, and whether a pen draws the edge affects the area.
        if (straight) {
            shape(area, insideFrame(device->area(outlined), m_dc.pen, penDeviceWidth(*t)), sx, sy);
        } else {
            // A curved figure's fill stays inside the pixels its outline is drawn in.
            area = outlined ? outline.translated(0.5, 0.5) : outline;
        }
        figure(area, outline, true);
    } else {
        QPainterPath logical;
        // Here the shape is built in logical units, so the scales are 1, and mapping the finished
        // path rotates or shears it. The box is normalized first because its corners may come in
        // any order.
        shape(logical, box.normalized(), 1.0, 1.0);
        const QPainterPath mapped = mapPath(*t, logical);
        figure(mapped, mapped, true);
    }
}

void GdiCanvas::rectangle(const QRectF& box) {
    boxFigure(box, true, [](QPainterPath& path, const QRectF& r, double, double) { path.addRect(r); });
}

void GdiCanvas::roundRect(const QRectF& box, QSizeF corner) {
    boxFigure(box, false, [corner](QPainterPath& path, const QRectF& r, double sx, double sy) {
        // The corner size is the full width and height of the corner's ellipse, hence the halving.
        // A corner 20 units wide at a scale of 1.5 gives a radius of 15 pixels, but in a box 24
        // pixels wide it is held to 12.
        const double rx = std::min(std::abs(corner.width()) * sx / 2, r.width() / 2);
        const double ry = std::min(std::abs(corner.height()) * sy / 2, r.height() / 2);
        path.addRoundedRect(r, rx, ry);
    });
}

void GdiCanvas::ellipse(const QRectF& box) {
    boxFigure(box, false, [](QPainterPath& path, const QRectF& r, double, double) { path.addEllipse(r); });
}

void GdiCanvas::arc(ArcKind kind, const QRectF& box, QPointF start, QPointF end) {
    const auto t = transform();
    if (!t) {
        return;
    }
    QPainterPath area;
    QPainterPath outline;
    const QRectF logicalBox = box.normalized();
    if (const auto device = deviceBox(*t, box)) {
        const QRectF ring = device->outline();
        if (ring.width() <= 0 || ring.height() <= 0) {
            return;
        }
        // Start and end are mapped to device points first, so that their angles are measured in
        // the same space as the ring.
        const double from = ellipseAngle(ring, toDevice(*t, start));
        const double sweep = sweepBetween(from, ellipseAngle(ring, toDevice(*t, end)), m_dc.clockwiseArcs);
        outline = arcPath(kind, ring, from, sweep);
        area = m_dc.pen.isNull() ? outline : outline.translated(0.5, 0.5);
    } else {
        // A rotated or sheared mapping: the figure is built in logical units and mapped. A mirroring
        // mapping turns the direction round, so the arc still runs the chosen way on the screen.
        if (logicalBox.width() <= 0 || logicalBox.height() <= 0) {
            return;
        }
        // A negative determinant means that the mapping mirrors. A clockwise arc under such a
        // mapping is built counter-clockwise in logical units, and the mirroring turns it
        // clockwise on the screen.
        const bool mirrored = t->m11() * t->m22() - t->m12() * t->m21() < 0;
        const double from = ellipseAngle(logicalBox, start);
        const double sweep =
            sweepBetween(from, ellipseAngle(logicalBox, end), m_dc.clockwiseArcs != mirrored);
        outline = mapPath(*t, arcPath(kind, logicalBox, from, sweep));
        area = outline;
    }
    if (outline.isEmpty()) {
        return;
    }
    if (kind == ArcKind::ArcTo) {
        // A line from the current position to the start of the arc, then the arc; the new position is
        // the arc's end.
        QPainterPath joined(toDevice(*t, m_dc.position));
        // The outline's first element is its starting point, since an ArcTo path opens with
        // arcMoveTo(). Connecting the two paths, rather than adding one to the other, keeps line
        // and arc in a single figure with a proper join.
        joined.lineTo(outline.elementAt(0));
        joined.connectPath(outline);
        if (m_pathOpen) {
            ensurePathAt(m_dc.position);
            m_path.connectPath(joined);
        } else {
            paint(joined, joined, false, true);
        }
        const QPointF c = logicalBox.center();
        const double rx = logicalBox.width() / 2;
        const double ry = logicalBox.height() / 2;
        // The end is worked out in logical units, free of device rounding, and without negating y
        // because the result goes back into the same downward system. For a box of 200 by 100 at
        // the origin and the end point (100, -50) the angle is -90 degrees, and the position
        // becomes (100, 0), the top of the ellipse.
        const double a =
            std::atan2((end.y() - c.y()) / std::max(ry, 1e-9), (end.x() - c.x()) / std::max(rx, 1e-9));
        m_dc.position = QPointF(c.x() + rx * std::cos(a), c.y() + ry * std::sin(a));
        return;
    }
    figure(area, outline, kind != ArcKind::Arc);
}

void GdiCanvas::angleArc(QPointF centre, double radius, double startDegrees, double sweepDegrees) {
    const auto t = transform();
    // Unusable angles or a negative radius leave the current position unchanged too.
    if (!std::isfinite(startDegrees) || !std::isfinite(sweepDegrees) || radius < 0) {
        return;
    }
    // Ten full turns in either direction at most, which bounds the number of curves in the path.
    sweepDegrees = std::clamp(sweepDegrees, -3600.0, 3600.0);
    const double a = startDegrees * M_PI / 180;
    const double b = (startDegrees + sweepDegrees) * M_PI / 180;
    // Angles run counter-clockwise while y grows downwards, so the sine is subtracted: 90 degrees
    // lies at the centre's y minus the radius.
    const QPointF startPoint(centre.x() + radius * std::cos(a), centre.y() - radius * std::sin(a));
    const QPointF endPoint(centre.x() + radius * std::cos(b), centre.y() - radius * std::sin(b));
    if (t) {
        // Line and arc are built together in logical units and mapped as a whole, so a rotated or
        // unevenly scaled mapping needs no separate case. arcTo() starts at the same point that
        // the line has just reached.
        QPainterPath logical(m_dc.position);
        logical.lineTo(startPoint);
        logical.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), startDegrees,
                      sweepDegrees);
        const QPainterPath device = mapPath(*t, logical);
        if (m_pathOpen) {
            ensurePathAt(m_dc.position);
            m_path.connectPath(device);
        } else {
            paint(device, device, false, true);
        }
    }
    m_dc.position = endPoint;
}

void GdiCanvas::setPixel(QPointF p, const QColor& colour) {
    const auto t = transform();
    if (!t) {
        return;
    }
    const QPointF d = t->map(p);
    // Rounding includes a clamp to the coordinate range, which keeps far-off points within what an
    // int can hold.
    const QRect pixel(roundCoordinate(d.x()), roundCoordinate(d.y()), 1, 1);
    charge(pixel);
    applyClip();
    m_painter.setTransform(QTransform());
    m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_painter.fillRect(pixel, colour);
}

// Fills a region that is already in picture pixels with the brush passed in, not the selected one.
// The mapping and ROP2 have no influence; the clip and the background mode do.
void GdiCanvas::fillRegion(const QRegion& region, const Brush& brush) {
    if (region.isEmpty() || brush.kind == Brush::Kind::Null) {
        return;
    }
    charge(region.boundingRect());
    applyClip();
    m_painter.setTransform(QTransform());
    m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_painter.setBackground(m_dc.bkColour);
    m_painter.setBackgroundMode(m_dc.opaqueBackground ? Qt::OpaqueMode : Qt::TransparentMode);
    const QBrush qt = qtBrush(brush);
    for (const QRect& rect : region) {
        m_painter.fillRect(rect, qt);
    }
}

void GdiCanvas::invertRegion(const QRegion& region) {
    if (region.isEmpty()) {
        return;
    }
    charge(region.boundingRect());
    applyClip();
    m_painter.setTransform(QTransform());
    m_painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    // The rectangles of a QRegion do not overlap, so each pixel is inverted once. Covering a pixel
    // twice would bring back its old colour. The black passed to fillRect() has no effect on the
    // result.
    for (const QRect& rect : region) {
        m_painter.fillRect(rect, Qt::black);
    }
    m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// ---- Text ----------------------------------------------------------------------------------------------

QPainterPath GdiCanvas::TextLayout::outline() const {
    QPainterPath path;
    // Without advances the string is added whole and the font spaces it. Otherwise each character
    // is placed by itself, which relies on layOutText() having stored one advance per character.
    if (advances.empty()) {
        path.addText(QPointF(left, baseline), font, text);
        return path;
    }
    double x = left;
    for (int i = 0; i < text.size(); ++i) {
        path.addText(QPointF(x, baseline), font, QString(text[i]));
        x += advances[size_t(i)];
    }
    return path;
}

// Turns the logical font, alignment and spacing into a layout whose origin is the reference point.
// The painter, the path recorder and the position update in text() work from this one result, so
// size, advances and angle are settled here.
std::optional<GdiCanvas::TextLayout> GdiCanvas::layOutText(const QTransform& t, QPointF origin,
                                                           const QString& shown,
                                                           const std::vector<double>& dx) const {
    TextLayout layout;
    layout.text = shown;
    const Font& font = m_dc.font;
    layout.xScale = std::hypot(t.m11(), t.m12());
    const double yScale = std::hypot(t.m21(), t.m22());
    QFont qt = qtFontFamily(font);
    const double height = font.deviceUnits ? std::abs(font.height) : std::abs(font.height) * yScale;
    double em = height;
    if (font.height == 0) {
        em = 13; // GDI's default size on a 96 dpi screen
    } else if (font.height > 0) {
        // A positive height is the cell height: ascent plus descent.
        QFont probe = qt;
        // The font is measured at 1000 pixels to find the ratio of cell to em with little rounding
        // error. If ascent and descent add up to 1150 there, a cell height of 23 pixels gives an
        // em of 20. A negative height is the em size already and skips this step.
        probe.setPixelSize(1000);
        const QFontMetricsF metrics(probe);
        const double cell = metrics.ascent() + metrics.descent();
        if (cell > 0) {
            em = height * 1000 / cell;
        }
    }
    // Caps the font size relative to the picture: at 800 by 600 the limit is 2 * 800 + 64 = 1664
    // pixels.
    const double largestEm = std::min(16384.0, 2.0 * std::max(m_image.width(), m_image.height()) + 64);
    // Written as a negation so that a NaN, for which comparisons are false, is turned away too.
    if (!(em >= 1)) {
        return std::nullopt; // smaller than a pixel: nothing to see
    }
    qt.setPixelSize(int(std::lround(std::min(em, largestEm))));
    // A non-zero width asks for an average character width. With a natural average of 10 pixels
    // and 8 wanted, the stretch is 80 percent; the clamp keeps it in Qt's range of 1 to 4000.
    // Width 0 keeps the font's own proportions.
    if (font.width != 0) {
        const double average = QFontMetricsF(qt).averageCharWidth();
        const double wanted = std::abs(font.width) * (font.deviceUnits ? 1.0 : layout.xScale);
        if (average > 0) {
            qt.setStretch(int(std::clamp(std::lround(100 * wanted / average), 1L, 4000L)));
        }
    }
    layout.font = qt;
    // Measured after size and stretch are final, so that the cell and the advances fit the font
    // that is drawn.
    const QFontMetricsF metrics(qt);
    layout.ascent = metrics.ascent();
    layout.descent = metrics.descent();

    // Character advances, in device pixels.
    if (dx.size() >= size_t(shown.size()) || m_dc.charExtra != 0) {
        // A recorded advance wins; characters beyond the list use the font's width plus the extra
        // spacing. With 5 characters, 3 advances and an extra spacing of 2, the last two get their
        // own width plus 2 scaled units. Without extra spacing a list that is too short is
        // ignored, and the string is measured whole.
        for (int i = 0; i < shown.size(); ++i) {
            const double advance = i < int(dx.size())
                                       ? dx[size_t(i)] * layout.xScale
                                       : metrics.horizontalAdvance(shown[i]) + m_dc.charExtra * layout.xScale;
            layout.advances.push_back(
                std::isfinite(advance) ? std::clamp(advance, -maxDeviceCoordinate, maxDeviceCoordinate) : 0);
            layout.width += layout.advances.back();
        }
    } else {
        layout.width = metrics.horizontalAdvance(shown);
    }

    // Escapement counts tenths of a degree counter-clockwise, so 900 is upright text. The rotation
    // of the world transform is added: one turned 30 degrees clockwise contributes -30. A
    // mirroring world transform is left out of the angle.
    double angle = font.escapement / 10.0;
    const QTransform& world = m_dc.world;
    if (!world.isIdentity() && world.m11() * world.m22() - world.m12() * world.m21() > 0) {
        angle += std::atan2(-world.m12(), world.m11()) * 180 / M_PI;
    }
    // The horizontal alignment is a two-bit value in which TA_CENTER (6) contains the bit of
    // TA_RIGHT (2), so the masked value is compared as a whole.
    switch (m_dc.textAlign & 6) {
    case 6: // TA_CENTER
        layout.left = -layout.width / 2;
        break;
    case 2: // TA_RIGHT
        layout.left = -layout.width;
        break;
    default: // TA_LEFT
        break;
    }
    layout.baseline = layout.ascent;   // TA_TOP
    // TA_BASELINE (24) contains the bit of TA_BOTTOM (8) and must be tested first. With y growing
    // downwards, bottom alignment lifts the baseline by the descent above the reference point.
    if ((m_dc.textAlign & 24) == 24) { // TA_BASELINE
        layout.baseline = 0;
    } else if (m_dc.textAlign & 8) { // TA_BOTTOM
        layout.baseline = -layout.descent;
    }
    // The origin is snapped to a whole pixel before the rotation. Qt turns clockwise for positive
    // angles on the screen, hence the negated angle.
    layout.frame =
        QTransform::fromTranslate(roundCoordinate(origin.x()), roundCoordinate(origin.y())).rotate(-angle);
    return layout;
}

void GdiCanvas::paintText(const TextLayout& layout, const std::optional<QRegion>& clip) {
    charge(layout.frame.mapRect(layout.cell()));
    applyClip();
    m_painter.setTransform(QTransform());
    if (clip) {
        // The rectangle is in picture pixels, so it has to be applied while the painter has no
        // transform, before the text's frame is set. It narrows the clip of the device context for
        // this text alone; marking the clip dirty afterwards records that the painter no longer
        // holds that clip.
        m_painter.setClipRegion(*clip, m_painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
        m_clipDirty = true;
    }
    m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_painter.setTransform(layout.frame);
    // The cell is filled inside the frame, so the background turns with the text. Qt's own text
    // background is then switched off, or it would be painted a second time glyph by glyph.
    if (m_dc.opaqueBackground) {
        m_painter.fillRect(layout.cell(), m_dc.bkColour);
    }
    m_painter.setBackgroundMode(Qt::TransparentMode);
    m_painter.setFont(layout.font);
    m_painter.setPen(m_dc.textColour);
    // Glyphs larger than Qt keeps as bitmaps for ordinary fonts are filled as outlines, as Qt itself
    // would fill them: for some fonts (colour fonts, the boxes drawn for characters no font has) Qt keeps
    // a bitmap of every glyph whatever its size, and one glyph thousands of pixels across then takes
    // gigabytes.
    constexpr int largestBitmapGlyph = 64;
    const QFont& qt = layout.font;
    // The stretch counts towards the size: 40 pixels at 200 percent is 80 and goes through
    // outlines. Narrow fonts, and a stretch of 0 for none set, are judged by the pixel size alone.
    if (qint64(qt.pixelSize()) * std::max(qt.stretch(), 100) / 100 > largestBitmapGlyph) {
        const bool antialiased = m_painter.testRenderHint(QPainter::Antialiasing);
        m_painter.setRenderHint(QPainter::Antialiasing,
                                m_painter.testRenderHint(QPainter::TextAntialiasing) &&
                                    !(qt.styleStrategy() & QFont::NoAntialias));
        m_painter.fillPath(layout.outline(), m_dc.textColour);
        m_painter.setRenderHint(QPainter::Antialiasing, antialiased);
    } else if (!layout.advances.empty()) {
        double x = layout.left;
        for (int i = 0; i < layout.text.size(); ++i) {
            m_painter.drawText(QPointF(x, layout.baseline), QString(layout.text[i]));
            x += layout.advances[size_t(i)];
        }
    } else {
        m_painter.drawText(QPointF(layout.left, layout.baseline), layout.text);
    }
    m_painter.setTransform(QTransform());
}

void GdiCanvas::text(QPointF reference, const QString& text, const std::vector<double>& dx, quint32 options,
                     const std::optional<QRectF>& rect) {
    const auto t = transform();
    if (!t) {
        return;
    }
    std::optional<QRegion> rectPixels;
    if (rect) {
        rectPixels = pixelRegion(*t, *rect);
    }
    // The opaque rectangle is painted before the checks on the text, so a call with an empty
    // string or with glyph indices still fills its background.
    if (rectPixels && (options & etoOpaque) && !m_pathOpen) {
        charge(rectPixels->boundingRect());
        applyClip();
        m_painter.setTransform(QTransform());
        m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        for (const QRect& r : *rectPixels) {
            m_painter.fillRect(r, m_dc.bkColour);
        }
    }
    // Glyph indices cannot be turned back into characters; fonts need a GUI application.
    if (text.isEmpty() || (options & etoGlyphIndex) ||
        qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return;
    }
    if (m_textChars >= maxTextTotal) {
        return;
    }
    // Two limits apply: one for a single call and one for the whole picture. Text beyond them is
    // cut off or dropped without an error, and what remains counts towards the total.
    const QString shown = text.left(int(std::min<qint64>(maxTextChars, maxTextTotal - m_textChars)));
    m_textChars += shown.size();

    const bool updateCp = (m_dc.textAlign & 1) != 0;
    const std::optional<TextLayout> layout =
        layOutText(*t, t->map(updateCp ? m_dc.position : reference), shown, dx);
    if (!layout) {
        return;
    }
    if (m_pathOpen) {
        // Into an open path go the glyph outlines, mapped from the text's frame to picture pixels.
        // No background is recorded.
        m_path.addPath(layout->frame.map(layout->outline()));
        m_pathNeedsMove = true;
    } else {
        paintText(*layout, rectPixels && (options & etoClipped) ? rectPixels : std::nullopt);
    }
    if (updateCp && layout->xScale > 0) {
        // The width is in device pixels and the position is logical: 60 pixels at a scale of 1.5
        // move it by 40 units. Right-aligned text ends at the position, so the move goes left, and
        // centred text leaves the position alone.
        const double advance = layout->width / layout->xScale;
        switch (m_dc.textAlign & 6) {
        case 6:
            break;
        case 2:
            m_dc.position.rx() -= advance;
            break;
        default:
            m_dc.position.rx() += advance;
            break;
        }
    }
}

// ---- Bitmaps -------------------------------------------------------------------------------------------

void GdiCanvas::bitmap(const QImage& image, const QRectF& source, const QRectF& destination, quint32 rop,
                       qreal opacity) {
    // A code whose result does not depend on the source needs no valid bitmap, so it is passed on
    // before the image is checked.
    if (!ropUsesSource(rop)) {
        patternBlt(destination, rop);
        return;
    }
    const auto t = transform();
    if (!t || image.isNull() || !(source.width() > 0) || !(source.height() > 0) || m_pathOpen) {
        return;
    }
    const QRectF inside = source.intersected(QRectF(image.rect()));
    if (inside.isEmpty()) {
        return;
    }
    // Three corners fix the target as a parallelogram, which covers rotation and shear. A negative
    // destination width or height swaps the corners and so mirrors the bitmap.
    QPointF p0 = t->map(destination.topLeft());
    QPointF p1 = t->map(destination.topRight());
    QPointF p2 = t->map(destination.bottomLeft());
    for (QPointF* p : {&p0, &p1, &p2}) {
        // The negated comparison also rejects NaN. The rounding that follows applies to box-shaped
        // targets and lets neighbouring bitmaps meet without gaps.
        if (!(std::abs(p->x()) <= maxDeviceCoordinate && std::abs(p->y()) <= maxDeviceCoordinate)) {
            return;
        }
        if (axisAligned(*t)) {
            *p = QPointF(std::round(p->x()), std::round(p->y()));
        }
    }
    // The steps in picture pixels for one source pixel: 100 source pixels across 200 picture
    // pixels give (2, 0). If both steps lie on one line the target has no area, and the matrix
    // could not be inverted.
    const QPointF across = (p1 - p0) / source.width();
    const QPointF down = (p2 - p0) / source.height();
    if (std::abs(across.x() * down.y() - across.y() * down.x()) < 1e-12) {
        return;
    }
    const QTransform placement(across.x(), across.y(), down.x(), down.y(), p0.x(), p0.y());
    // If the source rectangle reaches beyond the image, the part that exists keeps its place and
    // scale. A source starting at x = -10 puts the image's left edge at 10 in the target, and the
    // strip before it stays unpainted.
    const QRectF target(inside.topLeft() - source.topLeft(), inside.size());
    charge(placement.mapRect(target));
    applyClip();
    m_painter.setTransform(placement);
    m_painter.setCompositionMode(sourceRopMode(rop));
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, m_dc.smoothStretch);
    m_painter.setOpacity(std::clamp(opacity, 0.0, 1.0));
    m_painter.drawImage(target, image, inside);
    m_painter.setOpacity(1.0);
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    m_painter.setTransform(QTransform());
    m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void GdiCanvas::patternBlt(const QRectF& destination, quint32 rop) {
    const auto t = transform();
    if (!t || m_pathOpen) {
        return;
    }
    const QRegion pixels = pixelRegion(*t, destination);
    if (pixels.isEmpty()) {
        return;
    }
    QBrush brush = qtBrush(m_dc.brush);
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    switch ((rop >> 16) & 0xFF) {
    case 0x00: // BLACKNESS
        brush = QBrush(Qt::black);
        break;
    case 0xFF: // WHITENESS
        brush = QBrush(Qt::white);
        break;
    // Replacing the brush matters although its colour does not: with a null brush selected, the
    // NoBrush check below would otherwise suppress the inversion. The same holds for the black and
    // white fills above.
    case 0x55: // DSTINVERT
        brush = QBrush(Qt::black);
        mode = QPainter::RasterOp_NotDestination;
        break;
    case 0x5A: // PATINVERT
        mode = QPainter::RasterOp_SourceXorDestination;
        break;
    case 0xAA: // the destination unchanged
        return;
    default: // PATCOPY and the rest: the brush
        break;
    }
    if (brush.style() == Qt::NoBrush) {
        return;
    }
    charge(pixels.boundingRect());
    applyClip();
    m_painter.setTransform(QTransform());
    m_painter.setCompositionMode(mode);
    m_painter.setBackground(m_dc.bkColour);
    m_painter.setBackgroundMode(m_dc.opaqueBackground ? Qt::OpaqueMode : Qt::TransparentMode);
    for (const QRect& r : pixels) {
        m_painter.fillRect(r, brush);
    }
    m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void GdiCanvas::gradientRect(const QRectF& box, const QColor& from, const QColor& to, bool horizontal) {
    const auto t = transform();
    if (!t || m_pathOpen) {
        return;
    }
    const QRegion pixels = pixelRegion(*t, box);
    if (pixels.isEmpty()) {
        return;
    }
    // The gradient runs between the mapped edges, not the rounded pixel rectangle, so the first
    // colour stays at the logical left or top even if the mapping flips that axis. The brush is in
    // picture pixels, so the rectangles of the region continue one common gradient.
    const QPointF a = t->map(box.topLeft());
    const QPointF b = horizontal ? t->map(box.topRight()) : t->map(box.bottomLeft());
    QLinearGradient gradient(a, b);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    charge(pixels.boundingRect());
    applyClip();
    m_painter.setTransform(QTransform());
    m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (const QRect& r : pixels) {
        m_painter.fillRect(r, gradient);
    }
}

// Fills a polygon in one colour without an outline, bypassing the selected pen and brush as well
// as ROP2 and the fill mode. Fewer than three points have no area and draw nothing, and an open
// path does not record the polygon.
void GdiCanvas::fillPolygonFlat(const std::vector<QPointF>& points, const QColor& colour) {
    const auto t = transform();
    if (!t || points.size() < 3 || m_pathOpen) {
        return;
    }
    QPainterPath path(toDevice(*t, points.front()));
    for (size_t i = 1; i < points.size(); ++i) {
        path.lineTo(toDevice(*t, points[i]));
    }
    path.closeSubpath();
    charge(path.boundingRect());
    applyClip();
    m_painter.setTransform(QTransform());
    m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_painter.fillPath(path, colour);
}

} // namespace murivo::metafile
