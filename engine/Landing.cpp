/*
 * Finds where the pixels of one colour fall on the screen once the offsets are added, and marks
 * them there. showLanding reads the fields, landingSpans turns matching pixels into horizontal
 * spans, and the screen draws them. The area is first shifted back into picture coordinates, so
 * clipping precedes any pixel comparison.
 */
#include "engine/Landing.h"

#include "engine/FieldInteger.h"
#include "engine/RowScan.h"

#include <algorithm>
#include <utility>

namespace murivo {

std::vector<platform::Span> landingSpans(const QImage& copy, qint32 colourIndex, qint32 offsetX,
                                         qint32 offsetY, const QRect& area) {
    std::vector<platform::Span> spans;
    const std::optional<PixelBytes> colour = pixelBytesOf(colourIndex);
    if (!colour || copy.isNull() || area.isEmpty()) {
        return spans;
    }
    Q_ASSERT(copy.format() == QImage::Format_RGB888);
    // Only the rows and columns that land inside the area are scanned.
    const auto within = [](qint64 from, qint64 to, int size) {
        // Makes the inclusive bounds a half-open range within the picture, empty when the two do
        // not meet. Offset 100 and an area from 0 to 1919 give -100 to 1819, so 0 to 1820 in a
        // picture 2000 wide. The 64-bit sums keep extreme offsets from overflowing.
        return std::pair{int(std::clamp<qint64>(from, 0, size)), int(std::clamp<qint64>(to + 1, 0, size))};
    };
    const auto [firstRow, endRow] =
        within(qint64(area.top()) - offsetY, qint64(area.bottom()) - offsetY, copy.height());
    const auto [firstColumn, endColumn] =
        within(qint64(area.left()) - offsetX, qint64(area.right()) - offsetX, copy.width());
    for (int row = firstRow; row < endRow; ++row) {
        const int y = int(qint64(offsetY) + row);
        const uchar* line = copy.constScanLine(row) + qsizetype(3) * firstColumn;
        const int left = firstColumn; // a lambda may not name a structured binding in clang 14
        forEachRunOf(line, endColumn - firstColumn, *colour, [&](int first, int last) {
            // first counts from the clipped edge, so left is added back: offset 100, left 5 and
            // run 2 to 4 give x 107, length 3.
            spans.push_back({int(qint64(offsetX) + left + first), y, last - first + 1});
        });
    }
    return spans;
}

void showLanding(const RunFields& fields, const QRect& screenArea, platform::Screen& screen, int ms) {
    const QImage copy = fields.makeWorkingCopy();
    const qint32 colourIndex = fieldInteger(fields.colourIndexText());
    const qint32 offsetY = fieldInteger(fields.offsetYText());
    const qint32 offsetX = fieldInteger(fields.offsetXText());
    const auto colour =
        platform::Rgb{std::uint8_t(colourIndex & 0xFF), std::uint8_t((colourIndex >> 8) & 0xFF),
                      std::uint8_t((colourIndex >> 16) & 0xFF)};
    screen.showMarks(landingSpans(copy, colourIndex, offsetX, offsetY, screenArea), colour, ms);
}

} // namespace murivo
