#pragma once

#include "engine/RunSeam.h"
#include "engine/RunState.h"

namespace murivo {

enum class RunKind {
    Start,  // scans every row
    Resume, // skips the rows above RestoreY
};

// Clicks every pixel of the chosen colour at pixel + offset, row by row, left to right, each click paced
// by the seam's ClickPacing.
// Pending events are processed once per row, at the row's start; the flags are tested only there.
// A start or resume handled at that point runs a whole second run inside this one.
void drawPicture(RunKind kind, RunState& state, const RunFields& fields, const RunSeam& seam);

} // namespace murivo
