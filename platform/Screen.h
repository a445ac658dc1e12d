#pragma once

#include "platform/PlatformTypes.h"

#include <optional>
#include <vector>

namespace murivo::platform {

// The whole screen as one surface to paint on.
class Screen {
public:
    virtual ~Screen() = default;
    // Paints the picture over every window with its top-left corner at the given point; not kept.
    virtual void paint(const RgbImageView& picture, Point topLeft) = 0;
    // Shows the spans (rows of pixels, in physical screen pixels) in one colour above every window, the
    // screen showing between them, clicks and keys going through to the windows below, until ms
    // milliseconds have passed or the user next presses a key or a mouse button. A new call replaces the
    // marks shown; no spans shows nothing.
    virtual void showMarks(const std::vector<Span>& spans, Rgb colour, int ms) = 0;
    // What the screen shows now in the part of the area that is on it, every window included; nothing
    // where the screen cannot be read (a Wayland desktop does not show one program another's windows).
    virtual std::optional<ScreenPixels> read(Rect area) = 0;
};

} // namespace murivo::platform
