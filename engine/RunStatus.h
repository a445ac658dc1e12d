#pragma once

#include "engine/RunSeam.h"

#include <QString>

namespace murivo {

// The mean of the waits before the clicks, which are drawn evenly from 0 to 9 ms.
constexpr double meanWaitMs = 4.5;
// What one move of a stroke costs beside its stroke's wait: sending it and the brake's question (2.3 us
// measured on X11, Xvfb: a stroke run of 3,200,000 pixels in 100 strokes took 7.5 s, its waits 0.45 s).
constexpr double strokeMoveUs = 2.3;

// A time as a person reads it: "under 1 s", "about 5 s", "about 1 min 20 s", "about 2 h 5 min".
QString aboutTime(qint64 ms);

// Before a run, what it will draw: "N pixels of this colour" and how long the waits take together, then
// the same for a stroke run, "N pixels in S strokes", which waits once a stroke and moves once a pixel.
QString countStatus(qint64 pixels, qint64 strokes);

// During a run: "row r of R, c of N clicks, about ... left", the time from the waits still to come; a
// stroke run counts the pixels its strokes went over ("c of N pixels").
QString progressStatus(const RunProgress& progress);

// Held modifier keys as the user reads them: "Ctrl", "Ctrl+Shift".
QString heldKeysText(platform::HeldKeys keys);

// While a run waits for the user to let go of them: "release Ctrl to start", "release Ctrl to go on".
QString keysHeldStatus(platform::HeldKeys keys, bool beforeFirst);

// After a run: what was drawn, or where a pause left it ("paused at row r (F6 resumes)").
QString endStatus(RunEnd end, const RunProgress& progress);

} // namespace murivo
