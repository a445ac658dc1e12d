#pragma once

#include "platform/PlatformTypes.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace murivo::platform::x11 {

// Paints onto the root window through a graphics context that includes its child windows, so the
// picture shows over every window until they repaint.
class X11Screen final {
public:
    // Uses the given connection (not owned) and the screen whose root is given.
    X11Screen(xcb_connection_t* connection, const xcb_screen_t* screen);

    // Paints the picture over every window with its top-left corner at the given point; not kept.
    void paint(const RgbImageView& picture, Point topLeft);

    // What the screen shows in the part of the area that is on it, read back from the root window with
    // every window over it; nothing when the area is off the screen or the server does not answer.
    std::optional<ScreenPixels> read(Rect area) const;

    // The picture's rows in the root visual's pixel layout, as the server takes them in PutImage.
    std::vector<std::uint8_t> convertRows(const RgbImageView& picture, int firstRow, int rowCount) const;
    int bytesPerLine(int width) const;

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    std::uint8_t m_depth;
    int m_width;
    int m_height;
    int m_bitsPerPixel = 32;
    int m_scanlinePad = 32;
    bool m_msbFirst = false;
    std::uint32_t m_redMask = 0xff0000;
    std::uint32_t m_greenMask = 0x00ff00;
    std::uint32_t m_blueMask = 0x0000ff;
};

} // namespace murivo::platform::x11
