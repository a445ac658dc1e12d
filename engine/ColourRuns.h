#pragma once

#include <QImage>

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

// The same count for each row of the working copy, from the top.
std::vector<ColourCount> countColourByRow(const QImage& copy, qint32 colourIndex);

} // namespace murivo
