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

} // namespace murivo::platform::wayland
