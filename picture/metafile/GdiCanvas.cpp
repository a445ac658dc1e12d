// The state half of the GDI canvas: the mapping from logical units to the picture's pixels, SaveDC and
// RestoreDC, clipping and the bookkeeping of the canvas.
#include "picture/metafile/GdiCanvas.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace murivo::metafile {

namespace {

// Looks at all nine entries, so a NaN or infinity in the projective column fails too. It says
// nothing about size; saneWorld and transform() each set their own magnitude limits.
bool finite(const QTransform& t) {
    const std::array<qreal, 9> m{t.m11(), t.m12(), t.m13(), t.m21(), t.m22(),
                                 t.m23(), t.m31(), t.m32(), t.m33()};
    return std::all_of(m.begin(), m.end(), [](qreal v) { return std::isfinite(v); });
}

// A world transform GDI would accept: finite, invertible, and of a sane magnitude.
bool saneWorld(const QTransform& t) {
    // This test has to come first: a NaN compares false with any limit, so a NaN offset would pass
    // the magnitude tests below.
    if (!finite(t)) {
        return false;
    }
    const std::array<qreal, 4> scale{t.m11(), t.m12(), t.m21(), t.m22()};
    if (std::any_of(scale.begin(), scale.end(), [](qreal v) { return std::abs(v) > 1e6; })) {
        return false;
    }
    if (std::abs(t.dx()) > 1e9 || std::abs(t.dy()) > 1e9) {
        return false;
    }
    // The determinant is the area scale, and one near zero cannot be inverted. A scale of 1e-7 on
    // both axes gives 1e-14 and is refused, while 0.001 on both gives 1e-6 and passes.
    return std::abs(t.m11() * t.m22() - t.m12() * t.m21()) > 1e-12;
}

} // namespace

GdiCanvas::GdiCanvas(const DeviceSetup& setup, const QString& fileName)
    : m_fileName(fileName)
    , m_setup(setup)
    , m_image(setup.size, QImage::Format_RGB32) {
    if (m_image.isNull()) {
        failFile(fileName, QStringLiteral("there is not enough memory for a %1 x %2 picture")
                               .arg(setup.size.width())
                               .arg(setup.size.height()));
    }
    m_image.fill(Qt::white);
    m_painter.begin(&m_image);
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    m_painter.setRenderHint(QPainter::TextAntialiasing, false);
    // Enough to cover the picture 64 times over, and 2^28 pixels more for many small figures; beyond it
    // the file is refused rather than drawn for minutes.
    const double pixels = double(m_image.width()) * double(m_image.height());
    // For example, a 1000 x 1000 picture gets 268435456 + 64000000 = 332435456 units. The cap of
    // 4e9 takes over at roughly 58 million pixels.
    m_workLimit = std::min(4e9, 268435456.0 + 64.0 * pixels);
}

GdiCanvas::~GdiCanvas() = default;

QImage GdiCanvas::finish() {
    // The painter draws on m_image, so it must let go of the image before that is moved out.
    // Nothing can be drawn on the canvas afterwards.
    m_painter.end();
    return std::move(m_image);
}

void GdiCanvas::chargePoints(qint64 count) {
    // The limit for a single record is tested before the count joins the running total, which adds
    // up over the life of the canvas.
    if (count > maxPointsPerRecord) {
        failFile(m_fileName, QStringLiteral("a record has more than %1 points").arg(maxPointsPerRecord));
    }
    m_points += count;
    if (m_points > maxPointsTotal) {
        failFile(m_fileName, QStringLiteral("it has more than %1 points").arg(maxPointsTotal));
    }
}

void GdiCanvas::charge(const QRectF& deviceBounds) {
    // A mirrored mapping can give negative widths, hence normalized(). Only the part inside the
    // picture costs by area, and the flat 64 makes even figures wholly outside use up the limit. A
    // visible 100 x 50 box costs 5064.
    const QRectF visible = deviceBounds.normalized().intersected(imageRect());
    m_work += visible.width() * visible.height() + 64;
    if (m_work > m_workLimit) {
        failFile(m_fileName, QStringLiteral("it draws too much to be shown (it may be damaged)"));
    }
}

// The chosen tool is stored in m_dc, so saveDc and restoreDc carry it along with the mapping and
// the clip.
void GdiCanvas::select(const GdiObject& object) {
    if (const auto* pen = std::get_if<Pen>(&object)) {
        m_dc.pen = *pen;
    } else if (const auto* brush = std::get_if<Brush>(&object)) {
        m_dc.brush = *brush;
    } else if (const auto* font = std::get_if<Font>(&object)) {
        m_dc.font = *font;
    }
    // Regions are selected as clip regions by their own records; palettes draw nothing.
}

// ---- Mapping -------------------------------------------------------------------------------------------

void GdiCanvas::setMapMode(int mode) {
    if (mode < 1 || mode > 8 || mode == m_dc.mapMode) {
        return;
    }
    const bool scalable = mode == 7 || mode == 8;
    // pageScale() depends on m_dc.mapMode, so it must be read before the new mode is stored.
    // Leaving mode 2 at 4 pixels per mm gives a scale of (0.4, -0.4); with a 1 x 1 window and a
    // 0.4 x -0.4 viewport, mode 8 goes on with the same mapping.
    if (scalable && m_dc.mapMode >= 2 && m_dc.mapMode <= 6) {
        // Coming from a metric mode, the extents start as that mode's scale.
        const QPointF scale = pageScale();
        m_dc.windowExt = QSizeF(1, 1);
        m_dc.viewportExt = QSizeF(scale.x(), scale.y());
    }
    m_dc.mapMode = mode;
}

void GdiCanvas::setWindowExt(QSizeF ext) {
    // Extents change only in the two scalable modes. Zero is refused because pageScale() divides
    // by the window extent; negative values are allowed and flip the axis.
    if ((m_dc.mapMode == 7 || m_dc.mapMode == 8) && ext.width() != 0 && ext.height() != 0 &&
        std::isfinite(ext.width()) && std::isfinite(ext.height())) {
        m_dc.windowExt = ext;
    }
}

void GdiCanvas::setViewportExt(QSizeF ext) {
    // The same conditions as for the window extent; here a zero would flatten an axis to scale 0.
    if ((m_dc.mapMode == 7 || m_dc.mapMode == 8) && ext.width() != 0 && ext.height() != 0 &&
        std::isfinite(ext.width()) && std::isfinite(ext.height())) {
        m_dc.viewportExt = ext;
    }
}

void GdiCanvas::scaleWindowExt(double xNum, double xDenom, double yNum, double yDenom) {
    if (xDenom != 0 && yDenom != 0) {
        // Going through setWindowExt keeps its checks on mode, zero and finiteness, so a zero
        // numerator leaves the old extent. A width of 200 scaled by 3/4 becomes 150.
        setWindowExt(QSizeF(m_dc.windowExt.width() * xNum / xDenom, m_dc.windowExt.height() * yNum / yDenom));
    }
}

void GdiCanvas::scaleViewportExt(double xNum, double xDenom, double yNum, double yDenom) {
    if (xDenom != 0 && yDenom != 0) {
        setViewportExt(
            QSizeF(m_dc.viewportExt.width() * xNum / xDenom, m_dc.viewportExt.height() * yNum / yDenom));
    }
}

void GdiCanvas::setWorldTransform(const QTransform& world) {
    // A refused transform leaves the previous one in force.
    if (saneWorld(world)) {
        m_dc.world = world;
    }
}

void GdiCanvas::modifyWorldTransform(const QTransform& change, quint32 mode) {
    QTransform result;
    switch (mode) {
    case 1: // MWT_IDENTITY
        m_dc.world = QTransform();
        return;
    case 2: // MWT_LEFTMULTIPLY: the change applies first
        result = change * m_dc.world;
        break;
    case 3: // MWT_RIGHTMULTIPLY
        // Qt applies the left operand of a product first. With a world scale of 2 and a change
        // that shifts by 10, x becomes 2x + 10 here, but 2(x + 10) = 2x + 20 in mode 2.
        result = m_dc.world * change;
        break;
    case 4: // MWT_SET
        result = change;
        break;
    default:
        return;
    }
    // The product needs its own check: two scales of 1e4 are each acceptable, but together they
    // make 1e8, past the limit of 1e6.
    if (saneWorld(change) && saneWorld(result)) {
        m_dc.world = result;
    }
}

// Returns device pixels per logical unit for each axis. The metric modes have a negative y because
// their y axis points up. At 4 pixels per mm, mode 4 gives 4 * 0.254 = 1.016 pixels per unit.
QPointF GdiCanvas::pageScale() const {
    const double mmX = m_setup.pixelsPerMmX;
    const double mmY = m_setup.pixelsPerMmY;
    switch (m_dc.mapMode) {
    case 2: // MM_LOMETRIC: 0.1 mm, y up
        return {mmX / 10, -mmY / 10};
    case 3: // MM_HIMETRIC: 0.01 mm
        return {mmX / 100, -mmY / 100};
    case 4: // MM_LOENGLISH: 0.01 inch
        return {mmX * 0.254, -mmY * 0.254};
    case 5: // MM_HIENGLISH: 0.001 inch
        return {mmX * 0.0254, -mmY * 0.0254};
    case 6: // MM_TWIPS: 1/1440 inch
        return {mmX * 25.4 / 1440, -mmY * 25.4 / 1440};
    case 7:   // MM_ISOTROPIC: the smaller scale on both axes
    case 8: { // MM_ANISOTROPIC
        double sx = m_dc.viewportExt.width() / m_dc.windowExt.width();
        double sy = m_dc.viewportExt.height() / m_dc.windowExt.height();
        if (m_dc.mapMode == 7) {
            // Takes the smaller magnitude but keeps each axis's own sign, so a flipped axis stays
            // flipped. Scales of 3 and -1 become 1 and -1.
            const double s = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(s, sx);
            sy = std::copysign(s, sy);
        }
        return {sx, sy};
    }
    default: // MM_TEXT
        return {1, 1};
    }
}

std::optional<QTransform> GdiCanvas::transform() const {
    const QPointF scale = pageScale();
    const double sx = scale.x();
    const double sy = scale.y();
    // This is (logical - windowOrg) * scale + viewportOrg written as a matrix. With window origin
    // 100, viewport origin 20 and scale 2, logical 110 maps to 220 + (20 - 200) = 40.
    const QTransform page(sx, 0, 0, sy, m_dc.viewportOrg.x() - m_dc.windowOrg.x() * sx,
                          m_dc.viewportOrg.y() - m_dc.windowOrg.y() * sy);
    // The order matters: the world transform applies first, then the page mapping, then the step
    // from device to image pixels.
    const QTransform t = m_dc.world * page * m_setup.deviceToImage;
    if (!finite(t)) {
        return std::nullopt;
    }
    const std::array<qreal, 6> m{t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()};
    // saneWorld limits only the world transform. Extreme extents can still give a huge page scale,
    // so the combined result is checked again, and callers get no transform instead of an unusable
    // one.
    if (std::any_of(m.begin(), m.end(), [](qreal v) { return std::abs(v) > 1e15; })) {
        return std::nullopt;
    }
    return t;
}

// Rounds only after the whole mapping, with the same roundCoordinate as boxes and clip regions, so
// equal logical coordinates land on the same pixel.
QPointF GdiCanvas::toDevice(const QTransform& t, QPointF logical) const {
    const QPointF p = t.map(logical);
    return QPointF(roundCoordinate(p.x()), roundCoordinate(p.y()));
}

std::optional<GdiCanvas::DeviceBox> GdiCanvas::deviceBox(const QTransform& t, const QRectF& box) const {
    // Under rotation or shear two corners no longer describe the figure, so the caller gets no box
    // and has to handle the shape another way.
    if (!axisAligned(t)) {
        return std::nullopt;
    }
    const QPointF a = t.map(box.topLeft());
    const QPointF b = t.map(box.bottomRight());
    const int extra = m_inclusiveBoxes ? 1 : 0;
    // The corners are sorted after mapping because a flipped axis swaps them. With
    // m_inclusiveBoxes the right and bottom edges move out by one pixel, so a box from 10 to 20
    // becomes 10 to 21.
    return DeviceBox{roundCoordinate(std::min(a.x(), b.x())), roundCoordinate(std::min(a.y(), b.y())),
                     roundCoordinate(std::max(a.x(), b.x())) + extra,
                     roundCoordinate(std::max(a.y(), b.y())) + extra};
}

// A box from 10 to 20 gives an outline from 10 to 19. The clamp to 0 keeps an empty box from
// getting a negative size.
QRectF GdiCanvas::DeviceBox::outline() const {
    // The outline runs through the pixels just inside the box: right and bottom edges are excluded.
    return QRectF(left, top, std::max(0, right - 1 - left), std::max(0, bottom - 1 - top));
}

// For a box from 10 to 20 the width is 10 when outlined and 9 when not.
QRectF GdiCanvas::DeviceBox::area(bool outlined) const {
    // Under an outline the fill reaches the outline's pixels; without one the figure is a pixel smaller
    // on the right and at the bottom, as in GDI.
    return outlined ? QRectF(left, top, std::max(0, right - left), std::max(0, bottom - top)) : outline();
}

QPainterPath GdiCanvas::mapPath(const QTransform& t, const QPainterPath& logical) const {
    QPainterPath device = t.map(logical);
    const QRectF bounds = device.boundingRect();
    // The test is written as a negated "within limits" so that NaN bounds fail it as well. A path
    // that reaches too far comes back empty, not cut down.
    if (!(std::abs(bounds.left()) <= maxDeviceCoordinate && std::abs(bounds.right()) <= maxDeviceCoordinate &&
          std::abs(bounds.top()) <= maxDeviceCoordinate &&
          std::abs(bounds.bottom()) <= maxDeviceCoordinate)) {
        return {};
    }
    return device;
}

// ---- Save and restore ----------------------------------------------------------------------------------

void GdiCanvas::saveDc() {
    // Saves beyond the depth limit are counted, not stored, so that the restores paired with them
    // can be matched off without popping an older state.
    if (m_saved.size() >= size_t(maxSaveDepth)) {
        ++m_ignoredSaves;
        return;
    }
    m_saved.push_back(m_dc);
}

void GdiCanvas::restoreDc(int which) {
    if (which < 0) {
        // Widened before negating, since the negative of the lowest int does not fit in an int.
        qint64 levels = -qint64(which);
        // The uncounted states are the newest, so they are used up first. With 3 stored and 2
        // ignored saves, -1 only lowers the ignored count to 1, while -3 uses up both and then
        // restores the third stored state.
        if (levels <= m_ignoredSaves) {
            m_ignoredSaves -= int(levels);
            return;
        }
        levels -= m_ignoredSaves;
        m_ignoredSaves = 0;
        if (levels > qint64(m_saved.size())) {
            return; // more than was saved: GDI refuses, so does Murivo
        }
        const size_t keep = m_saved.size() - size_t(levels);
        // Copied before the resize, which drops this entry and those above it. With 3 stored
        // states, -2 restores the second and keeps one.
        m_dc = m_saved[keep];
        m_saved.resize(keep);
    } else if (which > 0) {
        if (size_t(which) > m_saved.size()) {
            return;
        }
        // A positive value is an absolute level counted from 1: restoring 1 brings back the first
        // saved state and empties the stack. Ignored saves lie above all stored ones, so they go
        // too.
        m_dc = m_saved[size_t(which) - 1];
        m_saved.resize(size_t(which) - 1);
        m_ignoredSaves = 0;
    } else {
        return;
    }
    // The clip is part of the restored m_dc, so the painter's own clip may now be out of date.
    m_clipDirty = true;
}

// ---- Clipping ------------------------------------------------------------------------------------------

QRegion GdiCanvas::pixelRegion(const QTransform& t, const QRectF& logical) const {
    // Cutting to the picture plus a one-pixel border keeps regions small, however far the logical
    // rectangle reaches.
    const QRect picture = m_image.rect().adjusted(-1, -1, 1, 1);
    if (axisAligned(t)) {
        const QPointF a = t.map(logical.topLeft());
        const QPointF b = t.map(logical.bottomRight());
        const int left = roundCoordinate(std::min(a.x(), b.x()));
        const int right = roundCoordinate(std::max(a.x(), b.x()));
        const int top = roundCoordinate(std::min(a.y(), b.y()));
        const int bottom = roundCoordinate(std::max(a.y(), b.y()));
        // QRect built from two points includes both, hence the - 1: edges 10 and 20 cover pixels
        // 10 to 19. Equal edges give an empty region.
        return QRegion(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).intersected(picture));
    }
    // A rotated or sheared rectangle becomes a four-sided polygon, with its corners in order
    // around the shape and each rounded on its own.
    QPolygon polygon;
    for (const QPointF& corner :
         {logical.topLeft(), logical.topRight(), logical.bottomRight(), logical.bottomLeft()}) {
        const QPointF p = t.map(corner);
        polygon << QPoint(roundCoordinate(p.x()), roundCoordinate(p.y()));
    }
    return QRegion(polygon).intersected(picture);
}

void GdiCanvas::intersectClipRect(const QRectF& logical) {
    // Without a usable mapping the clip stays as it was.
    if (const auto t = transform()) {
        combineClip(pixelRegion(*t, logical), ClipMode::And);
    }
}

void GdiCanvas::excludeClipRect(const QRectF& logical) {
    if (const auto t = transform()) {
        combineClip(pixelRegion(*t, logical), ClipMode::Diff);
    }
}

void GdiCanvas::offsetClip(QPointF logical) {
    const auto t = transform();
    if (!t || !m_dc.clip) {
        return;
    }
    // Subtracting the mapped origin cancels the translation, since an offset is a distance and not
    // a position. With scale 2 and shift 30, an offset of 5 gives 40 - 30 = 10 pixels.
    const QPointF offset = t->map(logical) - t->map(QPointF(0, 0));
    m_dc.clip->translate(roundCoordinate(offset.x()), roundCoordinate(offset.y()));
    // Parts moved beyond the border are lost for good; a later offset back does not return them.
    m_dc.clip = m_dc.clip->intersected(m_image.rect().adjusted(-1, -1, 1, 1));
    m_clipDirty = true;
}

void GdiCanvas::combineClip(const std::optional<QRegion>& region, ClipMode mode) {
    // No region means "remove the clip" in Copy mode and has no effect in the others. An empty
    // region is different: it is combined like any other and can leave an empty clip.
    if (!region) {
        if (mode == ClipMode::Copy) {
            m_dc.clip.reset();
            m_clipDirty = true;
        }
        return;
    }
    // With no clip set, the whole picture is the starting point, so Diff cuts a hole in the
    // picture.
    const QRegion base = m_dc.clip.value_or(QRegion(m_image.rect()));
    switch (mode) {
    case ClipMode::And:
        m_dc.clip = base.intersected(*region);
        break;
    case ClipMode::Or:
        m_dc.clip = base.united(*region);
        break;
    case ClipMode::Xor:
        m_dc.clip = base.xored(*region);
        break;
    case ClipMode::Diff:
        m_dc.clip = base.subtracted(*region);
        break;
    case ClipMode::Copy:
        m_dc.clip = *region;
        break;
    }
    m_clipDirty = true;
}

QRegion GdiCanvas::logicalRegion(const Region& region) const {
    QRegion result;
    const auto t = transform();
    if (!t) {
        return result;
    }
    for (const QRect& rect : region.rects) {
        // right() and bottom() are passed on as exclusive edges, because pixelRegion takes one
        // off. At scale 1, a left() of 0 and a right() of 10 cover ten pixels.
        result +=
            pixelRegion(*t, QRectF(QPointF(rect.left(), rect.top()), QPointF(rect.right(), rect.bottom())));
    }
    return result;
}

QRegion GdiCanvas::deviceRegion(const std::vector<QRect>& deviceRects) const {
    QRegion result;
    const QRect picture = m_image.rect().adjusted(-1, -1, 1, 1);
    for (const QRect& rect : deviceRects) {
        // These rectangles are already in device units, so only deviceToImage applies; the world
        // transform and page mapping stay out.
        const QRectF mapped = m_setup.deviceToImage.mapRect(
            QRectF(QPointF(rect.left(), rect.top()), QPointF(rect.right(), rect.bottom())));
        result += QRect(QPoint(roundCoordinate(mapped.left()), roundCoordinate(mapped.top())),
                        QPoint(roundCoordinate(mapped.right()) - 1, roundCoordinate(mapped.bottom()) - 1))
                      .intersected(picture);
    }
    return result;
}

void GdiCanvas::applyClip() {
    if (!m_clipDirty) {
        return;
    }
    // The clip is held in image pixels, but Qt reads a clip region through the painter's current
    // transform, so that must be the identity first. It stays the identity afterwards.
    m_painter.setTransform(QTransform());
    if (m_dc.clip) {
        m_painter.setClipRegion(*m_dc.clip);
    } else {
        m_painter.setClipping(false);
    }
    m_clipDirty = false;
}

// ---- Paths ---------------------------------------------------------------------------------------------

void GdiCanvas::beginPath() {
    m_path = QPainterPath();
    m_pathOpen = true;
    // Makes ensurePathAt start the first figure at the position it is given.
    m_pathNeedsMove = true;
}

void GdiCanvas::abortPath() {
    m_path = QPainterPath();
    m_pathOpen = false;
}

void GdiCanvas::closeFigure() {
    if (m_pathOpen && m_path.elementCount() > 0) {
        m_path.closeSubpath();
        // The next figure must start with its own move, not go on from where Qt leaves the closed
        // one.
        m_pathNeedsMove = true;
    }
}

// Starts a figure only when one is due; otherwise the current figure continues. The point is
// stored in image pixels, so later mapping changes do not shift it.
void GdiCanvas::ensurePathAt(QPointF logicalPosition) {
    if (m_pathNeedsMove || m_path.elementCount() == 0) {
        if (const auto t = transform()) {
            m_path.moveTo(toDevice(*t, logicalPosition));
        }
        m_pathNeedsMove = false;
    }
}

} // namespace murivo::metafile
