#pragma once

#include "engine/RunSeam.h"
#include "platform/PlatformTypes.h"
#include "platform/Screen.h"

#include <QImage>
#include <QRect>

#include <vector>

namespace murivo {

// Where a run over the working copy lands: each stroke of the colour at pixel + offset, row by row, left
// to right, cut to the given area of the screen. Only the rows and columns that land inside it are scanned.
std::vector<platform::Span> landingSpans(const QImage& copy, qint32 colourIndex, qint32 offsetX,
                                         qint32 offsetY, const QRect& area);

// Shows on the screen, for ms milliseconds or until the next key or click, where a run started now would
// click: the picture's pixels of the colour at pixel + offset, within the screen's area. Clicks nothing.
// Reads what a run reads, in the same order (the working copy, the colour index, the Y offset, the X
// offset), and fails with the same errors.
void showLanding(const RunFields& fields, const QRect& screenArea, platform::Screen& screen, int ms);

} // namespace murivo
