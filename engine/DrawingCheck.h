#pragma once

#include "engine/RunSeam.h"
#include "engine/RunState.h"
#include "platform/PlatformTypes.h"
#include "platform/Screen.h"

#include <QImage>
#include <QString>

#include <optional>
#include <vector>

namespace murivo {

// A row a run drew whole, with the colour and offsets it drew it with.
struct DrawnRow {
    int row = 0;
    qint32 colour = 0;
    qint32 offsetX = 0;
    qint32 offsetY = 0;
};

// What a run meant to draw and what the screen showed where it drew, from just before its first click.
struct RunRecord {
    QImage copy; // the run's working copy
    RunStyle style = RunStyle::Clicks;
    std::vector<DrawnRow> rows;
    // The screen under the picture at the run's offsets, as far as it is on the screen; nothing where the
    // screen cannot be read.
    std::optional<platform::ScreenPixels> before;
};

// Where a run keeps what it drew: the screen it reads before its first click, and the record of the run
// that ended last.
struct RunRecorder {
    platform::Screen& screen;
    std::optional<RunRecord>& last;
};

// The screen under the picture's box at these offsets.
platform::Rect pictureArea(const QImage& copy, qint32 offsetX, qint32 offsetY);

// A check of what a run drew: the pixels of its colour that still show what the screen showed before the
// run, in the order the run clicked them.
struct DrawingCheck {
    qint64 checked = 0;                   // pixels of the colour on the screen, read before and now
    std::vector<platform::Point> missing; // those unchanged: where the drawing did not show, row by row
    qint64 changedElsewhere = 0;          // pixels of the box outside the colour that changed
    qint64 elsewhere = 0;                 // pixels of the box outside the colour
};

// Compares what the run meant to draw with the screen now.
DrawingCheck checkDrawing(const RunRecord& record, const platform::ScreenPixels& now);

// Why a check's missing pixels are not to be clicked again, or nothing when they are: most of the drawing
// did not show (the pen draws in the canvas' colour, or the canvas moved), or the screen changed where
// nothing was drawn (the canvas moved or scrolled).
std::optional<QString> repairRefusal(const DrawingCheck& check);

// How a repair went: the missing pixels clicked again, and how many of them still do not show after it.
struct Repair {
    qint64 clicked = 0;
    std::optional<qint64> stillMissing; // nothing when the screen could not be read again
    RunEnd end = RunEnd::Finished;      // as a run's end: cancelled, paused by the mouse, ...
};

// Clicks the check's missing pixels again in their order, paced as a run is, processing pending events
// once per row of them (where the cancel and pause flags stop it, as they stop a run), then reads the
// screen again to see what shows.
Repair repairDrawing(const RunRecord& record, const DrawingCheck& check, RunState& state, const RunSeam& seam,
                     platform::Screen& screen);

// What the status panel says of a check and its repair: "all 4,764 pixels show", "65 of 4,764 pixels did
// not show; clicked again: all show", the refusal, ...
QString checkStatus(const DrawingCheck& check, const std::optional<QString>& refusal,
                    const std::optional<Repair>& repair);

// A number as the status panel shows counts in a check: 4,764.
QString countText(qint64 count);

} // namespace murivo
