#pragma once

#include "platform/PlatformTypes.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace murivo::platform::wayland {

// A rectangle of the desktop (a monitor, or a stream that shows one), in desktop coordinates.
struct Region {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Region&, const Region&) = default;
};

// A point inside one region, relative to that region's top-left corner.
struct RegionPoint {
    std::size_t region = 0;
    int x = 0;
    int y = 0;
    friend bool operator==(const RegionPoint&, const RegionPoint&) = default;
};

// The region that contains the point, and the point within it. A point off every region goes to the
// nearest pixel of the nearest region, as the X server keeps the cursor at the edge of the screen.
// Empty regions are never chosen; nothing when there is no region to go to.
std::optional<RegionPoint> locate(const std::vector<Region>& regions, Point point);

// The smallest rectangle holding every non-empty region.
Region boundingBox(const std::vector<Region>& regions);

// A screen-cast stream as the portal describes it: its size, and its place on the desktop when the
// portal gives one (GNOME does; KDE gives only the size).
struct StreamShape {
    std::optional<Point> position;
    int width = 0;
    int height = 0;
};

// Where each stream lies on the desktop whose outputs (monitors, in desktop coordinates) are known.
// A stream with a position is where the portal says. A single stream without one is the output of its
// size when exactly one has it, or the whole desktop when it has the size of all outputs together (a
// workspace stream); where no output is known it is taken to start at (0, 0). Several streams without
// positions cannot be told apart (KDE sends them of equal sizes, and moves on each of them land on the
// same output): nothing, as for any stream that cannot be placed.
std::optional<std::vector<Region>> placeStreams(const std::vector<StreamShape>& streams,
                                                const std::vector<Region>& outputs);

} // namespace murivo::platform::wayland
