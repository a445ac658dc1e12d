#pragma once

// The GDI canvas shared by the Windows metafile and enhanced metafile players: the device context (pens,
// brushes, fonts, mapping, clipping, paths, save/restore) and its drawing through QPainter onto a white
// image.
//
// The image is QImage::Format_RGB32 (opaque, 0xffRRGGBB), filled white: raster operations (ROP2 and the
// ROP3 codes of the bitmap records) need a 32-bit destination, and nothing of a metafile is transparent.
// Shapes are drawn without antialiasing, as GDI draws them, so a metafile's colours stay pure.

#include "picture/metafile/MetafileRecords.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QString>
#include <QTransform>

#include <cmath>
#include <optional>
#include <vector>

namespace murivo::metafile {

// Device coordinates: kept within range, rounded to whole pixels as GDI rounds them.
inline double clampCoordinate(double v) {
    return v < -maxDeviceCoordinate ? -maxDeviceCoordinate
                                    : (v > maxDeviceCoordinate ? maxDeviceCoordinate : v);
}
inline int roundCoordinate(double v) {
    return int(std::lround(clampCoordinate(v)));
}
// A mapping without rotation or shear, under which boxes stay boxes.
inline bool axisAligned(const QTransform& t) {
    return t.m12() == 0 && t.m21() == 0;
}

// The device context: everything SaveDC saves.
struct DcState {
    Pen pen;
    Brush brush;
    Font font;
    QColor textColour = Qt::black;
    QColor bkColour = Qt::white;
    bool opaqueBackground = true;
    Qt::FillRule fillRule = Qt::OddEvenFill;
    int rop2 = 13; // R2_COPYPEN
    quint32 textAlign = 0;
    bool smoothStretch = false;
    bool clockwiseArcs = false;
    double charExtra = 0;
    int mapMode = 1; // MM_TEXT
    QPointF windowOrg;
    QSizeF windowExt{1, 1};
    QPointF viewportOrg;
    QSizeF viewportExt{1, 1};
    QTransform world;
    std::optional<QRegion> clip; // device (image) pixels; none = the whole picture
    QPointF position;            // the current position, logical
};

// Where the metafile's device lies in the picture.
struct DeviceSetup {
    QSize size;               // the picture's natural size
    QTransform deviceToImage; // metafile device units to picture pixels
    double pixelsPerMmX = 96 / 25.4;
    double pixelsPerMmY = 96 / 25.4;
};

enum class ArcKind { Arc, ArcTo, Pie, Chord };
enum class ClipMode { And = 1, Or = 2, Xor = 3, Diff = 4, Copy = 5 };

// The canvas: the device context and its drawing, in logical coordinates. The drawing primitives go into
// the open path between beginPath and endPath, as in GDI.
class GdiCanvas {
public:
    GdiCanvas(const DeviceSetup& setup, const QString& fileName);
    GdiCanvas(const GdiCanvas&) = delete;
    GdiCanvas& operator=(const GdiCanvas&) = delete;
    ~GdiCanvas();

    QImage finish();
    DcState& dc() { return m_dc; }
    const DcState& dc() const { return m_dc; }
    const QString& fileName() const { return m_fileName; }

    // EMF boxes (rectangles, ellipses, arcs) include their right and bottom edges, as GDI plays them in
    // the advanced graphics mode; WMF boxes leave them out.
    void setInclusiveBoxes(bool inclusive) { m_inclusiveBoxes = inclusive; }

    // Counts points read from records against the limits; throws a Failure beyond them.
    void chargePoints(qint64 count);

    void select(const GdiObject& object);

    // Mapping.
    void setMapMode(int mode);
    void setWindowOrg(QPointF org) { m_dc.windowOrg = org; }
    void setViewportOrg(QPointF org) { m_dc.viewportOrg = org; }
    void setWindowExt(QSizeF ext);
    void setViewportExt(QSizeF ext);
    void scaleWindowExt(double xNum, double xDenom, double yNum, double yDenom);
    void scaleViewportExt(double xNum, double xDenom, double yNum, double yDenom);
    void setWorldTransform(const QTransform& world);
    void modifyWorldTransform(const QTransform& change, quint32 mode);
    // Logical to picture pixels; nullopt when the mapping is degenerate (then nothing is drawn).
    std::optional<QTransform> transform() const;

    void saveDc();
    void restoreDc(int which);

    // Clipping. Rectangles are logical; regions are in picture pixels.
    void intersectClipRect(const QRectF& logical);
    void excludeClipRect(const QRectF& logical);
    void offsetClip(QPointF logical);
    void combineClip(const std::optional<QRegion>& region, ClipMode mode);
    QRegion logicalRegion(const Region& region) const;
    QRegion deviceRegion(const std::vector<QRect>& deviceRects) const;

    // Paths.
    void beginPath();
    void endPath() { m_pathOpen = false; }
    void abortPath();
    void closeFigure();
    void fillPath();
    void strokePath();
    void strokeAndFillPath();
    void widenPath();
    void selectClipPath(ClipMode mode);

    // Drawing.
    void moveTo(QPointF p);
    void lineTo(QPointF p);
    void polyline(const std::vector<QPointF>& points);
    void polylineTo(const std::vector<QPointF>& points);
    void polyBezier(const std::vector<QPointF>& points);
    void polyBezierTo(const std::vector<QPointF>& points);
    void polyDraw(const std::vector<QPointF>& points, const std::vector<quint8>& types);
    void polygons(const std::vector<std::vector<QPointF>>& polygons);
    void polylines(const std::vector<std::vector<QPointF>>& polylines);
    void rectangle(const QRectF& box);
    void roundRect(const QRectF& box, QSizeF corner);
    void ellipse(const QRectF& box);
    void arc(ArcKind kind, const QRectF& box, QPointF start, QPointF end);
    void angleArc(QPointF centre, double radius, double startDegrees, double sweepDegrees);
    void setPixel(QPointF p, const QColor& colour);
    void fillRegion(const QRegion& region, const Brush& brush);
    void invertRegion(const QRegion& region);
    // Text at a logical point (or the current position with TA_UPDATECP); dx are logical advances
    // (empty: the font's own); rect is ExtTextOut's opaque/clip rectangle.
    void text(QPointF reference, const QString& text, const std::vector<double>& dx, quint32 options,
              const std::optional<QRectF>& rect);
    // A bitmap's source rectangle (pixels, top row first) drawn into a logical rectangle with a ROP3 code.
    void bitmap(const QImage& image, const QRectF& source, const QRectF& destination, quint32 rop,
                qreal opacity = 1.0);
    // A ROP3 operation without a source bitmap (PatBlt) on a logical rectangle.
    void patternBlt(const QRectF& destination, quint32 rop);
    // A gradient between two device colours across a logical rectangle; vertical when not horizontal.
    void gradientRect(const QRectF& box, const QColor& from, const QColor& to, bool horizontal);
    void fillPolygonFlat(const std::vector<QPointF>& points, const QColor& colour);

private:
    // One text laid out in the font of the device context, in device pixels, in a frame whose origin is
    // the text's reference point and whose x axis runs along the text.
    struct TextLayout {
        QFont font;
        QString text;
        std::vector<double> advances; // one per character; none: the font's own
        double left = 0;              // where the first character starts
        double baseline = 0;
        double width = 0;
        double ascent = 0;
        double descent = 0;
        double xScale = 1; // logical units to device pixels, along x
        QTransform frame;  // the text's frame to picture pixels
        // Every character's cell, in the frame.
        QRectF cell() const { return QRectF(left, baseline - ascent, width, ascent + descent); }
        // The glyphs' outlines in the frame.
        QPainterPath outline() const;
    };
    // Nothing when the characters would be smaller than a pixel.
    std::optional<TextLayout> layOutText(const QTransform& t, QPointF origin, const QString& shown,
                                         const std::vector<double>& dx) const;
    void paintText(const TextLayout& layout, const std::optional<QRegion>& clip);

    // Polygons (closed, filled) or polylines (open, stroked), each of at least two points.
    void polyFigures(const std::vector<std::vector<QPointF>>& figures, bool closed);
    QPointF pageScale() const;
    // The pixels of a logical rectangle, right and bottom edges excluded, kept to the picture's surroundings.
    QRegion pixelRegion(const QTransform& t, const QRectF& logical) const;
    // A logical point as a device point: integer coordinates naming a pixel of the picture.
    QPointF toDevice(const QTransform& t, QPointF logical) const;
    // A logical box in device points, right and bottom exclusive.
    struct DeviceBox {
        int left, top, right, bottom;
        QRectF outline() const;
        QRectF area(bool outlined) const;
    };
    // Nullopt for a rotated or sheared mapping, where figures are mapped from logical units.
    std::optional<DeviceBox> deviceBox(const QTransform& t, const QRectF& box) const;
    QPainterPath mapPath(const QTransform& t, const QPainterPath& logical) const;
    template <class Shape> void boxFigure(const QRectF& box, bool straight, Shape&& shape);
    void ensurePathAt(QPointF logicalPosition);
    // A figure in device points: its area and its outline go into the open path, or are painted.
    void figure(const QPainterPath& area, const QPainterPath& outline, bool closed);
    void paint(const QPainterPath& area, const QPainterPath& outline, bool fill, bool stroke);
    QPen qtPen(const std::optional<QTransform>& t, const QRectF& extent) const;
    QBrush qtBrush(const Brush& brush) const;
    void applyRop2();
    void applyClip();
    void charge(const QRectF& deviceBounds);
    QRectF imageRect() const { return QRectF(QPointF(0, 0), QSizeF(m_image.size())); }
    double penDeviceWidth(const QTransform& t) const;

    QString m_fileName;
    DeviceSetup m_setup;
    QImage m_image;
    QPainter m_painter;
    DcState m_dc;
    std::vector<DcState> m_saved;
    int m_ignoredSaves = 0; // SaveDC calls past the depth limit, undone first by RestoreDC
    bool m_clipDirty = true;
    bool m_inclusiveBoxes = false;
    QPainterPath m_path; // device coordinates
    bool m_pathOpen = false;
    bool m_pathNeedsMove = true;
    qint64 m_points = 0;
    qint64 m_textChars = 0;
    double m_work = 0;
    double m_workLimit = 0;
};

} // namespace murivo::metafile
