#pragma once

#include "engine/RunSeam.h"
#include "engine/RunState.h"

namespace murivo {

enum class RunKind {
    Start,  // scans every row
    Resume, // skips the rows above RestoreY
};

// Clicks every pixel of the chosen colour at pixel + offset, row by row, left to right; in strokes, each
// run of such pixels within a row is one drag instead, after one wait, and a run of one pixel a click.
// Each click or stroke is paced by the seam's ClickPacing.
// Pending events are processed once per row, at the row's start; the flags are tested only there.
// A start or resume handled at that point runs a whole second run inside this one.
void drawPicture(RunKind kind, RunState& state, const RunFields& fields, const RunSeam& seam,
                 RunStyle style = RunStyle::Clicks);

} // namespace murivo
