#include "engine/DrawingRun.h"

#include "engine/ClickPacing.h"
#include "engine/ColourRuns.h"
#include "engine/FieldInteger.h"
#include "engine/RowScan.h"

#include <algorithm>
#include <limits>
#include <vector>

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

// Thrown out of a row's scan when the user has moved the mouse; the run stops there.
struct MouseMovedStop {};
// Thrown out of a row's scan when the program is ending; the run stops there, as a cancel does.
struct EndingStop {};

// What a row's scan has done, for the run's progress.
struct Drawn {
    qint64 clicks = 0; // clicks, or pixels of strokes
};

// Asked before each click and before each move with the button held: a hand on the mouse stops the run,
// and so does the program's end.
void checkBrake(const RunSeam& seam) {
    if (seam.ending.load(std::memory_order_relaxed)) {
        throw EndingStop{};
    }
    if (seam.brake.userMoved()) {
        throw MouseMovedStop{};
    }
}

// A move of the run's own, which the brake must not take for the user's.
void moveTo(int x, int y, const RunSeam& seam) {
    seam.brake.movingTo({x, y});
    seam.pointer.moveTo(x, y);
}

// The wait drawn for a click or stroke, before its first move, counted from the previous one's moment; the
// brake is asked after it, just before the click.
void wait(const RunSeam& seam) {
    seam.pacing.waitBeforeClick(seam.delay);
    checkBrake(seam);
}

void clickAt(int column, int row, RowFields& values, const RunSeam& seam, Drawn& drawn) {
    wait(seam);
    const int y = screenCoordinate(values.offsetY(), row);
    const int x = screenCoordinate(values.offsetX(), column);
    moveTo(x, y, seam);
    seam.pointer.leftDown();
    seam.pointer.leftUp();
    ++drawn.clicks;
}

// One run of the colour as one drag: pressed at its first pixel, moved through each following pixel in
// turn with no wait between the moves, released at its last. A run of one pixel is a click. A hand on
// the mouse between two moves releases the button where the drag is and stops the run.
void strokeAlong(int first, int last, int row, RowFields& values, const RunSeam& seam, Drawn& drawn) {
    wait(seam);
    const int y = screenCoordinate(values.offsetY(), row);
    const qint32 offsetX = values.offsetX();
    moveTo(screenCoordinate(offsetX, first), y, seam);
    seam.pointer.leftDown();
    ++drawn.clicks;
    try {
        for (int column = first + 1; column <= last; ++column) {
            checkBrake(seam);
            moveTo(screenCoordinate(offsetX, column), y, seam);
            ++drawn.clicks;
        }
    } catch (...) {
        seam.pointer.leftUp(); // the button is never left pressed
        throw;
    }
    seam.pointer.leftUp();
}

void scanRow(const QImage& copy, int row, RunStyle style, RowFields& values, const RunSeam& seam,
             Drawn& drawn) {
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
                     [&](int first, int last) { strokeAlong(first, last, row, values, seam, drawn); });
    } else {
        forEachPixelOf(line, width, *colour, [&](int column) { clickAt(column, row, values, seam, drawn); });
    }
}

// What is still to come: the colour's pixels and strokes in the rows from each row to the last, counted
// with the run's scan when the run starts and again when the colour index changes during it. The count
// reads the colour field without failing; the run itself reports a text that does not convert.
class Estimate {
public:
    Estimate(const QImage& copy, RunStyle style)
        : m_copy(copy)
        , m_style(style) {}

    // What is left from the row on, for the colour the field now holds.
    RunProgress at(int row, int firstRow, const RunFields& fields, qint64 done) {
        const std::optional<qint32> colour = tryFieldInteger(fields.colourIndexText());
        if (colour != m_colour) {
            count(colour);
        }
        const std::size_t from = std::size_t(std::clamp(std::max(row, firstRow), 0, m_copy.height()));
        const ColourCount left{m_pixels.empty() ? 0 : m_pixels[from],
                               m_strokes.empty() ? 0 : m_strokes[from]};
        return {row,
                m_copy.height() - 1,
                done,
                done + left.pixels,
                m_style == RunStyle::Strokes ? left.strokes : left.pixels,
                m_style};
    }

private:
    void count(std::optional<qint32> colour) {
        m_colour = colour;
        m_pixels.assign(std::size_t(m_copy.height()) + 1, 0);
        m_strokes.assign(std::size_t(m_copy.height()) + 1, 0);
        if (!colour) {
            return;
        }
        const std::vector<ColourCount> rows = countColourByRow(m_copy, *colour);
        for (std::size_t row = rows.size(); row-- > 0;) {
            m_pixels[row] = m_pixels[row + 1] + rows[row].pixels;
            m_strokes[row] = m_strokes[row + 1] + rows[row].strokes;
        }
    }

    const QImage& m_copy;
    RunStyle m_style;
    std::optional<qint32> m_colour = std::numeric_limits<qint32>::min(); // none counted yet
    std::vector<qint64> m_pixels;                                        // from each row to the last
    std::vector<qint64> m_strokes;                                       // the same for strokes
};

// Watches for the user's hand on the mouse from the run's start to its end, however it ends.
class BrakeWatch {
public:
    explicit BrakeWatch(platform::MouseBrake& brake)
        : m_brake(brake) {
        m_brake.begin();
    }
    ~BrakeWatch() { m_brake.end(); }
    BrakeWatch(const BrakeWatch&) = delete;
    BrakeWatch& operator=(const BrakeWatch&) = delete;

private:
    platform::MouseBrake& m_brake;
};

} // namespace

void drawPicture(RunKind kind, RunState& state, const RunFields& fields, const RunSeam& seam,
                 RunStyle style) {
    state.CancelFlag = false;
    state.PauseFlag = false;
    RunProgress progress;
    progress.style = style;
    Drawn drawn;
    try {
        const QImage copy = fields.makeWorkingCopy();
        Q_ASSERT(copy.isNull() || copy.format() == QImage::Format_RGB888);
        const int height = copy.height();
        const QString last = QString::number(height - 1);
        Estimate estimate(copy, style);
        const BrakeWatch watch(seam.brake);
        progress.lastRow = height - 1;
        seam.pacing.startRun(seam.delay);
        for (int row = 0; row < height; ++row) {
            progress.row = row;
            if (state.CancelFlag) {
                seam.display.runEnded(RunEnd::Cancelled, progress);
                return;
            }
            if (state.PauseFlag) {
                state.RestoreY = row;
                seam.display.runEnded(RunEnd::Paused, progress);
                return;
            }
            if (kind == RunKind::Resume && row < state.RestoreY) {
                continue;
            }
            seam.notifier.notify(QStringLiteral("Progress"), QString::number(row) + QLatin1Char('/') + last,
                                 100);
            progress = estimate.at(row, kind == RunKind::Resume ? state.RestoreY : 0, fields, drawn.clicks);
            seam.display.rowStarted(progress);
            const ClickPacing::Moment pumpStart = seam.delay.now();
            seam.pump.processPendingEvents();
            seam.pacing.pumped(seam.delay, pumpStart);
            RowFields values(fields);
            try {
                scanRow(copy, row, style, values, seam, drawn);
            } catch (const EndingStop&) {
                progress.clicksDone = drawn.clicks;
                seam.display.runEnded(RunEnd::Cancelled, progress);
                return;
            } catch (const MouseMovedStop&) {
                // As a pause asked for at this row's start: a resume draws the whole row again.
                state.PauseFlag = true;
                state.RestoreY = row;
                progress.row = row;
                progress.clicksDone = drawn.clicks;
                seam.notifier.notify(QStringLiteral("Paused"), QStringLiteral("Mouse moved: F6 resumes"),
                                     5000);
                seam.display.runEnded(RunEnd::MouseMoved, progress);
                return;
            }
            progress.clicksDone = drawn.clicks;
        }
        progress.waitsLeft = 0;
        seam.display.runEnded(RunEnd::Finished, progress);
    } catch (...) {
        progress.clicksDone = drawn.clicks;
        seam.display.runEnded(RunEnd::Failed, progress);
        throw;
    }
}

} // namespace murivo
