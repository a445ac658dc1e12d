#include "engine/DrawingRun.h"

#include "engine/ClickPacing.h"
#include "engine/FieldInteger.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define MURIVO_SCAN_SSE2 1
#endif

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

void clickAt(int column, int row, RowFields& values, const RunSeam& seam) {
    seam.pacing.waitBeforeClick(seam.delay);
    const int y = screenCoordinate(values.offsetY(), row);
    const int x = screenCoordinate(values.offsetX(), column);
    seam.pointer.moveTo(x, y);
    seam.pointer.leftDown();
    seam.pointer.leftUp();
}

#if defined(MURIVO_SCAN_SSE2)
// Sixteen pixels of a row at once: their 48 bytes against the colour's bytes repeated. Bit 3i of the
// result is set when pixel i equals the colour, that is when its three bytes all do.
class SixteenPixels {
public:
    SixteenPixels(uchar red, uchar green, uchar blue) {
        alignas(16) uchar bytes[48];
        for (int i = 0; i < 48; i += 3) {
            bytes[i] = red;
            bytes[i + 1] = green;
            bytes[i + 2] = blue;
        }
        for (int i = 0; i < 3; ++i) {
            m_pattern[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
        }
    }
    std::uint64_t matches(const uchar* pixels) const {
        std::uint64_t equal = 0;
        for (int i = 0; i < 3; ++i) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 16 * i));
            equal |= std::uint64_t(std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, m_pattern[i]))))
                     << (16 * i);
        }
        return equal & (equal >> 1) & (equal >> 2) & 0x249249249249ull;
    }

private:
    __m128i m_pattern[3];
};
#endif

void scanRow(const QImage& copy, int row, RowFields& values, const RunSeam& seam) {
    const int width = copy.width();
    if (width <= 0) {
        return;
    }
    // Every pixel is compared with the colour index; it is read at the first pixel of the row.
    const qint32 colour = values.colourIndex();
    if (colour < 0 || colour > 0xFFFFFF) {
        return; // a 24-bit pixel never equals it
    }
    const auto red = uchar(colour & 0xFF);
    const auto green = uchar((colour >> 8) & 0xFF);
    const auto blue = uchar((colour >> 16) & 0xFF);
    const uchar* line = copy.constScanLine(row);
    int column = 0;
#if defined(MURIVO_SCAN_SSE2)
    const SixteenPixels sixteen(red, green, blue);
    for (; column + 16 <= width; column += 16) {
        for (std::uint64_t found = sixteen.matches(line + qsizetype(3) * column); found != 0;
             found &= found - 1) {
            clickAt(column + std::countr_zero(found) / 3, row, values, seam);
        }
    }
#endif
    for (; column < width; ++column) {
        const uchar* pixel = line + qsizetype(3) * column;
        if (pixel[0] == red && pixel[1] == green && pixel[2] == blue) {
            clickAt(column, row, values, seam);
        }
    }
}

} // namespace

void drawPicture(RunKind kind, RunState& state, const RunFields& fields, const RunSeam& seam) {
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
        scanRow(copy, row, values, seam);
    }
}

} // namespace murivo
