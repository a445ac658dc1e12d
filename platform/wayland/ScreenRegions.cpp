/*
 * Maps desktop points to pixels of streams, and streams to places on the desktop. placeStreams
 * first turns the portal's stream shapes into regions, using boundingBox to recognise a stream of
 * the whole desktop; locate then finds the region and inner pixel for a point. The functions keep
 * no state, and index i of the placed regions stands for stream i.
 */
#include "platform/wayland/ScreenRegions.h"

#include <algorithm>
#include <limits>

namespace murivo::platform::wayland {

namespace {

// locate relies on this test before clamping: std::clamp needs its lower bound not above the upper
// one, which a width or height below 1 would break.
bool empty(const Region& region) {
    return region.width <= 0 || region.height <= 0;
}

} // namespace

std::optional<RegionPoint> locate(const std::vector<Region>& regions, Point point) {
    std::optional<RegionPoint> nearest;
    long long nearestDistance = std::numeric_limits<long long>::max();
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const Region& region = regions[i];
        if (empty(region)) {
            continue;
        }
        // The last pixel is x + width - 1. For a region at x 1920, 1920 wide, a point at 4000 is
        // clamped to 3839, which is 161 off and becomes 1919 inside the region.
        const int x = std::clamp(point.x, region.x, region.x + region.width - 1);
        const int y = std::clamp(point.y, region.y, region.y + region.height - 1);
        const long long dx = static_cast<long long>(point.x) - x;
        const long long dy = static_cast<long long>(point.y) - y;
        const long long distance = dx * dx + dy * dy;
        // Strictly less, so on a tie, or where regions overlap, the earlier region wins. Distance
        // 0 means the point is inside, and nothing later can beat that.
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearest = RegionPoint{i, x - region.x, y - region.y};
            if (distance == 0) {
                break;
            }
        }
    }
    return nearest;
}

Region boundingBox(const std::vector<Region>& regions) {
    bool any = false;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    for (const Region& region : regions) {
        if (empty(region)) {
            continue;
        }
        // The first non-empty region sets the bounds. Starting from the zeros instead would
        // stretch the box to the origin: a lone region at x 1920 would get left 0.
        if (!any) {
            left = region.x;
            top = region.y;
            right = region.x + region.width;
            bottom = region.y + region.height;
            any = true;
            continue;
        }
        left = std::min(left, region.x);
        top = std::min(top, region.y);
        right = std::max(right, region.x + region.width);
        bottom = std::max(bottom, region.y + region.height);
    }
    // Regions 1920x1080 at (0, 0) and 1280x1024 at (-1280, 0) give 3200x1080 at (-1280, 0).
    // Without a non-empty region the result is all zeros.
    return Region{left, top, right - left, bottom - top};
}

std::optional<std::vector<Region>> placeStreams(const std::vector<StreamShape>& streams,
                                                const std::vector<Region>& outputs) {
    const auto unplaced = std::count_if(streams.begin(), streams.end(),
                                        [](const StreamShape& stream) { return !stream.position; });
    if (unplaced > 1) {
        return std::nullopt;
    }
    std::vector<Region> placed;
    for (const StreamShape& stream : streams) {
        if (stream.position) {
            placed.push_back(Region{stream.position->x, stream.position->y, stream.width, stream.height});
            continue;
        }
        if (outputs.empty()) {
            placed.push_back(Region{0, 0, stream.width, stream.height});
            continue;
        }
        const auto sameSize = [&stream](const Region& output) {
            return output.width == stream.width && output.height == stream.height;
        };
        const Region whole = boundingBox(outputs);
        // With two 1920x1080 outputs side by side, a 1920x1080 stream fits both and so is not
        // placed, while a 3840x1080 stream matches the bounding box.
        if (std::count_if(outputs.begin(), outputs.end(), sameSize) == 1) {
            placed.push_back(*std::find_if(outputs.begin(), outputs.end(), sameSize));
        } else if (sameSize(whole)) {
            placed.push_back(whole);
        } else {
            return std::nullopt;
        }
    }
    // One region per stream, in the same order: PortalPointer uses the index from locate to pick
    // the stream's node.
    return placed;
}

} // namespace murivo::platform::wayland
