/*
 * Totals a colour's pixels and runs by walking each row separately with forEachRunOf, so a run
 * never joins across two rows.
 */
#include "engine/ColourRuns.h"

#include "engine/RowScan.h"

namespace murivo {

ColourCount countColour(const QImage& copy, qint32 colourIndex) {
    ColourCount count;
    const std::optional<PixelBytes> colour = pixelBytesOf(colourIndex);
    if (!colour || copy.isNull()) {
        return count;
    }
    Q_ASSERT(copy.format() == QImage::Format_RGB888);
    for (int row = 0; row < copy.height(); ++row) {
        forEachRunOf(copy.constScanLine(row), copy.width(), *colour, [&](int first, int last) {
            // Both ends are inclusive: first 3 and last 5 add 3 pixels and one stroke.
            count.pixels += last - first + 1;
            ++count.strokes;
        });
    }
    return count;
}

std::vector<ColourCount> countColourByRow(const QImage& copy, qint32 colourIndex) {
    // Sized before the colour is checked, so a colour without pixel bytes still gives one zero
    // entry per row; a null copy gives an empty vector.
    std::vector<ColourCount> rows(copy.isNull() ? 0 : std::size_t(copy.height()));
    const std::optional<PixelBytes> colour = pixelBytesOf(colourIndex);
    if (!colour || copy.isNull()) {
        return rows;
    }
    Q_ASSERT(copy.format() == QImage::Format_RGB888);
    for (int row = 0; row < copy.height(); ++row) {
        ColourCount& count = rows[std::size_t(row)];
        forEachRunOf(copy.constScanLine(row), copy.width(), *colour, [&](int first, int last) {
            count.pixels += last - first + 1;
            ++count.strokes;
        });
    }
    return rows;
}

} // namespace murivo
