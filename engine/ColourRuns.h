#pragma once

#include "platform/PlatformTypes.h"

#include <QImage>
#include <QRect>

#include <vector>

namespace murivo {

// How much a run over a working copy has to draw for one colour.
struct ColourCount {
    qint64 pixels = 0;  // pixels of the colour: the clicks of a run
    qint64 strokes = 0; // maximal runs of them within a row: the strokes of a stroke run
    friend bool operator==(const ColourCount&, const ColourCount&) = default;
};

// Counts the colour's pixels and strokes in a 24-bit working copy with the run's own scan.
ColourCount countColour(const QImage& copy, qint32 colourIndex);

// Where a run over the working copy lands: each stroke of the colour at pixel + offset, row by row, left
// to right, cut to the given area of the screen (sums beyond 32 bits stay at the ends of the range, as
// the run's do). Rows that lie outside the area are not scanned.
std::vector<platform::Span> landingSpans(const QImage& copy, qint32 colourIndex, qint32 offsetX,
                                         qint32 offsetY, const QRect& area);

} // namespace murivo
