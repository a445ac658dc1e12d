#pragma once

#include "platform/PlatformTypes.h"

namespace murivo::platform {

// The whole screen as one surface to paint on.
class Screen {
public:
    virtual ~Screen() = default;
    // Paints the picture over every window with its top-left corner at the given point; not kept.
    virtual void paint(const RgbImageView& picture, Point topLeft) = 0;
};

} // namespace murivo::platform
