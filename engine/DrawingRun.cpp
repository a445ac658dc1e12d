#include "engine/DrawingRun.h"

#include "engine/ClickPacing.h"
#include "engine/Clicks.h"
#include "engine/ColourRuns.h"
#include "engine/DrawingCheck.h"
#include "engine/FieldInteger.h"
#include "engine/RowScan.h"
#include "engine/RunStatus.h"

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
    // colour: the colour index converted at an earlier row, when no events were handled since.
    explicit RowFields(const RunFields& fields, std::optional<qint32> colour = std::nullopt)
        : m_fields(fields) {
        if (colour) {
            m_colour.known = true;
            m_colour.value = *colour;
        }
    }
    qint32 colourIndex() { return m_colour.get(m_fields, &RunFields::colourIndexText); }
    qint32 offsetY() { return m_offsetY.get(m_fields, &RunFields::offsetYText); }
    qint32 offsetX() { return m_offsetX.get(m_fields, &RunFields::offsetXText); }
    // The offsets as the row used them, or as they read now where it used none (no error when they
    // do not convert: then 0).
    qint32 knownOffsetX() const {
        return m_offsetX.known ? m_offsetX.value : tryFieldInteger(m_fields.offsetXText()).value_or(0);
    }
    qint32 knownOffsetY() const {
        return m_offsetY.known ? m_offsetY.value : tryFieldInteger(m_fields.offsetYText()).value_or(0);
    }
    // The colour index, when the row converted it.
    std::optional<qint32> knownColour() const {
        return m_colour.known ? std::optional<qint32>(m_colour.value) : std::nullopt;
    }
    bool offsetsUsed() const { return m_offsetX.known || m_offsetY.known; }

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

// Scans one row and clicks (or strokes) its pixels of the colour; gives back what it drew them with.
// offsetsBefore: the offsets the row before was recorded with, when no events were handled since.
std::optional<DrawnRow> scanRow(const QImage& copy, int row, RunStyle style, RowFields& values,
                                Clicks& clicks, const std::optional<DrawnRow>& offsetsBefore) {
    const int width = copy.width();
    if (width <= 0) {
        return std::nullopt;
    }
    // Every pixel is compared with the colour index; it is read at the first pixel of the row.
    const qint32 colourIndex = values.colourIndex();
    const std::optional<PixelBytes> colour = pixelBytesOf(colourIndex);
    if (!colour) {
        return std::nullopt; // a 24-bit pixel never equals it
    }
    const uchar* line = copy.constScanLine(row);
    if (style == RunStyle::Strokes) {
        forEachRunOf(line, width, *colour, [&](int first, int last) {
            clicks.stroke([&] {
                const int y = screenCoordinate(values.offsetY(), row);
                return Clicks::Row{values.offsetX(), first, last, y};
            });
        });
    } else {
        forEachPixelOf(line, width, *colour, [&](int column) {
            clicks.click([&] {
                const int y = screenCoordinate(values.offsetY(), row);
                return platform::Point{screenCoordinate(values.offsetX(), column), y};
            });
        });
    }
    // Offsets no pixel read stay as they were at the row's start; they are read here without failing,
    // unless they cannot have changed since the row before.
    if (offsetsBefore && !values.offsetsUsed()) {
        return DrawnRow{row, colourIndex, offsetsBefore->offsetX, offsetsBefore->offsetY};
    }
    return DrawnRow{row, colourIndex, values.knownOffsetX(), values.knownOffsetY()};
}

// What is still to come: the colour's pixels and strokes in the rows from each row to the last, counted
// with the run's scan (or handed over by the window, which counted them when the colour was chosen) when
// the run starts, and again when the colour index changes during it. The count reads the colour field
// without failing; the run itself reports a text that does not convert.
class Estimate {
public:
    Estimate(const QImage& copy, RunStyle style, const RunFields& fields)
        : m_copy(copy)
        , m_style(style)
        , m_fields(fields) {}

    // What is left from the row on, for the colour the field now holds; fieldsMayHaveChanged: events were
    // handled since the last row (the field is read again only then).
    RunProgress at(int row, int firstRow, qint64 done, bool fieldsMayHaveChanged) {
        if (fieldsMayHaveChanged || !m_counted) {
            const std::optional<qint32> colour = tryFieldInteger(m_fields.colourIndexText());
            if (!m_counted || colour != m_colour) {
                count(colour);
            }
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

    // True when the row holds no pixel of the colour last counted.
    bool emptyRow(int row) const {
        const std::size_t at = std::size_t(row);
        return m_pixels.size() < at + 2 || m_pixels[at] == m_pixels[at + 1];
    }

private:
    void count(std::optional<qint32> colour) {
        m_colour = colour;
        m_counted = true;
        m_pixels.assign(std::size_t(m_copy.height()) + 1, 0);
        m_strokes.assign(std::size_t(m_copy.height()) + 1, 0);
        if (!colour) {
            return;
        }
        const std::vector<ColourCount> rows = m_fields.countByRow(m_copy, *colour);
        for (std::size_t row = std::min(rows.size(), std::size_t(m_copy.height())); row-- > 0;) {
            m_pixels[row] = m_pixels[row + 1] + rows[row].pixels;
            m_strokes[row] = m_strokes[row + 1] + rows[row].strokes;
        }
    }

    const QImage& m_copy;
    RunStyle m_style;
    const RunFields& m_fields;
    bool m_counted = false;
    std::optional<qint32> m_colour = 0; // the colour counted, once m_counted
    std::vector<qint64> m_pixels;       // from each row to the last
    std::vector<qint64> m_strokes;      // the same for strokes
};

// Hands the run's record to the recorder however the run ends: the record of the run that ended last is
// the one a check looks at.
class Recording {
public:
    Recording(RunRecorder* recorder, const QImage& copy, RunStyle style, const RunFields& fields)
        : m_recorder(recorder) {
        if (m_recorder == nullptr) {
            return;
        }
        m_record.copy = copy;
        m_record.style = style;
        const std::optional<qint32> x = tryFieldInteger(fields.offsetXText());
        const std::optional<qint32> y = tryFieldInteger(fields.offsetYText());
        if (x && y && !copy.isNull()) {
            m_record.before = m_recorder->screen.read(pictureArea(copy, *x, *y));
        }
    }
    ~Recording() {
        if (m_recorder != nullptr) {
            m_recorder->last = std::move(m_record);
        }
    }
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;
    void drew(const std::optional<DrawnRow>& row) {
        if (m_recorder != nullptr && row) {
            m_record.rows.push_back(*row);
        }
    }

private:
    RunRecorder* m_recorder;
    RunRecord m_record;
};

} // namespace

void drawPicture(RunKind kind, RunState& state, const RunFields& fields, const RunSeam& seam,
                 RunStyle style) {
    state.CancelFlag = false;
    state.PauseFlag = false;
    RunProgress progress;
    progress.style = style;
    Clicks clicks(seam);
    const auto stopped = [&](RunEnd end) {
        clicks.settle();
        progress.clicksDone = clicks.drawn();
        progress.unanswered = clicks.unanswered();
        seam.display.runEnded(end, progress);
    };
    try {
        const QImage copy = fields.makeWorkingCopy();
        Q_ASSERT(copy.isNull() || copy.format() == QImage::Format_RGB888);
        const int height = copy.height();
        const QString last = QString::number(height - 1);
        Estimate estimate(copy, style, fields);
        const RunWatch watch(seam.brake, seam.target);
        Recording recording(seam.recorder, copy, style, fields);
        progress.lastRow = height - 1;
        seam.pacing.startRun(seam.delay);
        // Rows without the colour one after another: the latest told in full, and whether events were
        // handled since the row before (then the fields may have changed).
        bool emptyBefore = false;
        ClickPacing::Moment toldInFull{};
        bool eventsHandled = true;
        std::optional<qint32> colourBefore;     // converted at the row before, while no events came
        std::optional<DrawnRow> recordedBefore; // the row before as recorded, while no events came
        for (int row = 0; row < height; ++row) {
            progress.row = row;
            if (state.CancelFlag) {
                stopped(RunEnd::Cancelled);
                return;
            }
            if (state.PauseFlag) {
                state.RestoreY = row;
                stopped(RunEnd::Paused);
                return;
            }
            if (kind == RunKind::Resume && row < state.RestoreY) {
                continue;
            }
            const QString text = QString::number(row) + QLatin1Char('/') + last;
            progress =
                estimate.at(row, kind == RunKind::Resume ? state.RestoreY : 0, clicks.drawn(), eventsHandled);
            progress.unanswered = clicks.unanswered();
            // A row without the colour after another such row, less than a frame after the last row told
            // in full: between empty rows.
            const bool empty = estimate.emptyRow(row);
            const ClickPacing::Moment now = seam.delay.now();
            const bool betweenEmptyRows = empty && emptyBefore && now - toldInFull < emptyRowsFrame;
            emptyBefore = empty;
            if (betweenEmptyRows) {
                seam.notifier.notifyBetweenEmptyRows(QStringLiteral("Progress"), text, 100);
                seam.display.emptyRowStarted(progress);
                eventsHandled = seam.pump.processPendingEventsBetweenEmptyRows();
            } else {
                toldInFull = now;
                seam.notifier.notify(QStringLiteral("Progress"), text, 100);
                seam.display.rowStarted(progress);
                seam.pump.processPendingEvents();
                seam.pacing.pumped(seam.delay, now);
                eventsHandled = true;
            }
            if (eventsHandled) {
                colourBefore.reset();
                recordedBefore.reset();
            }
            RowFields values(fields, colourBefore);
            try {
                recordedBefore = scanRow(copy, row, style, values, clicks, recordedBefore);
                recording.drew(recordedBefore);
                colourBefore = values.knownColour();
            } catch (const EndingStop&) {
                progress.clicksDone = clicks.drawn();
                stopped(RunEnd::Cancelled);
                return;
            } catch (const MouseMovedStop&) {
                // As a pause asked for at this row's start: a resume draws the whole row again.
                state.PauseFlag = true;
                state.RestoreY = row;
                progress.row = row;
                seam.notifier.notify(QStringLiteral("Paused"), QStringLiteral("Mouse moved: F6 resumes"),
                                     5000);
                stopped(RunEnd::MouseMoved);
                return;
            } catch (const KeysHeldStop& held) {
                // The same: nothing of the click went out, and a resume draws the row again.
                state.PauseFlag = true;
                state.RestoreY = row;
                progress.row = row;
                progress.heldKeys = held.keys;
                seam.notifier.notify(QStringLiteral("Paused"),
                                     heldKeysText(held.keys) + QStringLiteral(" held: F6 resumes"), 5000);
                stopped(RunEnd::KeysHeld);
                return;
            }
            progress.clicksDone = clicks.drawn();
        }
        progress.waitsLeft = 0;
        stopped(RunEnd::Finished);
    } catch (...) {
        stopped(RunEnd::Failed);
        throw;
    }
}

} // namespace murivo
