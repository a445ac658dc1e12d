#include "engine/DrawingRun.h"

#include "engine/ClickPacing.h"
#include "engine/FieldInteger.h"
#include "engine/RowScan.h"

#include <algorithm>
#include <limits>

namespace murivo {

namespace {

// Field texts change only while events are processed, that is between rows. Each field is therefore
// converted at most once per row, at the moment of its first use in the row, which raises the same
// error at the same pixel as converting it at every use would.
class RowFields {
public:
    explicit RowFields(const RunFields& fields)
        : m_fields(fields) {}
    qint32 colourIndex() { return m_colour.get(m_fields, &RunFields::colourIndexText); }
    qint32 offsetY() { return m_offsetY.get(m_fields, &RunFields::offsetYText); }
    qint32 offsetX() { return m_offsetX.get(m_fields, &RunFields::offsetXText); }

private:
    struct Cached {
        bool known = false;
        qint32 value = 0;
        qint32 get(const RunFields& fields, QString (RunFields::*text)() const) {
            if (!known) {
                value = fieldInteger((fields.*text)());
                known = true;
            }
            return value;
        }
    };

    const RunFields& m_fields;
    Cached m_colour;
    Cached m_offsetY;
    Cached m_offsetX;
};

// Offset plus pixel position; sums beyond the 32-bit range stay at its ends.
int screenCoordinate(qint32 offset, int position) {
    const qint64 sum = qint64(offset) + qint64(position);
    return int(std::clamp<qint64>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The wait drawn for a click or stroke, before its first move, counted from the previous one's moment.
void wait(const RunSeam& seam) {
    seam.pacing.waitBeforeClick(seam.delay);
}

void clickAt(int column, int row, RowFields& values, const RunSeam& seam) {
    wait(seam);
    const int y = screenCoordinate(values.offsetY(), row);
    const int x = screenCoordinate(values.offsetX(), column);
    seam.pointer.moveTo(x, y);
    seam.pointer.leftDown();
    seam.pointer.leftUp();
}

// One run of the colour as one drag: pressed at its first pixel, moved through each following pixel in
// turn with no wait between the moves, released at its last. A run of one pixel is a click.
void strokeAlong(int first, int last, int row, RowFields& values, const RunSeam& seam) {
    wait(seam);
    const int y = screenCoordinate(values.offsetY(), row);
    const qint32 offsetX = values.offsetX();
    seam.pointer.moveTo(screenCoordinate(offsetX, first), y);
    seam.pointer.leftDown();
    try {
        for (int column = first + 1; column <= last; ++column) {
            seam.pointer.moveTo(screenCoordinate(offsetX, column), y);
        }
    } catch (...) {
        seam.pointer.leftUp(); // the button is never left pressed
        throw;
    }
    seam.pointer.leftUp();
}

void scanRow(const QImage& copy, int row, RunStyle style, RowFields& values, const RunSeam& seam) {
    const int width = copy.width();
    if (width <= 0) {
        return;
    }
    // Every pixel is compared with the colour index; it is read at the first pixel of the row.
    const std::optional<PixelBytes> colour = pixelBytesOf(values.colourIndex());
    if (!colour) {
        return; // a 24-bit pixel never equals it
    }
    const uchar* line = copy.constScanLine(row);
    if (style == RunStyle::Strokes) {
        forEachRunOf(line, width, *colour,
                     [&](int first, int last) { strokeAlong(first, last, row, values, seam); });
    } else {
        forEachPixelOf(line, width, *colour, [&](int column) { clickAt(column, row, values, seam); });
    }
}

} // namespace

void drawPicture(RunKind kind, RunState& state, const RunFields& fields, const RunSeam& seam,
                 RunStyle style) {
    state.CancelFlag = false;
    state.PauseFlag = false;
    const QImage copy = fields.makeWorkingCopy();
    Q_ASSERT(copy.isNull() || copy.format() == QImage::Format_RGB888);
    const int height = copy.height();
    const QString last = QString::number(height - 1);
    seam.pacing.startRun(seam.delay);
    for (int row = 0; row < height; ++row) {
        if (state.CancelFlag) {
            return;
        }
        if (state.PauseFlag) {
            state.RestoreY = row;
            return;
        }
        if (kind == RunKind::Resume && row < state.RestoreY) {
            continue;
        }
        seam.notifier.notify(QStringLiteral("Progress"), QString::number(row) + QLatin1Char('/') + last, 100);
        const ClickPacing::Moment pumpStart = seam.delay.now();
        seam.pump.processPendingEvents();
        seam.pacing.pumped(seam.delay, pumpStart);
        RowFields values(fields);
        scanRow(copy, row, style, values, seam);
    }
}

} // namespace murivo
