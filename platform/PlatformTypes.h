#pragma once

#include <cstdint>
#include <vector>

namespace murivo::platform {

// A point on the screen in physical pixels, (0, 0) at the top-left of the primary screen.
struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// A colour by its red, green and blue bytes.
struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A row of pixels on the screen: length pixels from (x, y) to the right.
struct Span {
    int x = 0;
    int y = 0;
    int length = 0;
    friend bool operator==(const Span&, const Span&) = default;
};

// The function keys Murivo takes system-wide.
enum class Key { F4, F6, F7, F9, F10, F11 };

// What is held with a key for it to count.
enum class Modifiers { None, Control };

// A system-wide key as the user presses it: the function key alone, or with Ctrl held.
struct Shortcut {
    Key key = Key::F10;
    Modifiers modifiers = Modifiers::None;
    constexpr Shortcut() = default;
    // Not explicit: a bare key is a shortcut.
    constexpr Shortcut(Key k, Modifiers m = Modifiers::None)
        : key(k)
        , modifiers(m) {}
    friend bool operator==(const Shortcut&, const Shortcut&) = default;
};

// A rectangle of the screen in physical pixels.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    bool contains(Point point) const {
        return point.x >= x && point.y >= y && point.x - x < width && point.y - y < height;
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// A 24-bit picture in memory: rows top-down, each pixel red, green, blue bytes.
struct RgbImageView {
    int width = 0;
    int height = 0;
    int bytesPerLine = 0;
    const std::uint8_t* bits = nullptr;
};

// What the screen showed in a rectangle: rows top-down, each pixel red, green, blue bytes, no padding.
struct ScreenPixels {
    Rect area;
    std::vector<std::uint8_t> rgb;
    Rgb at(Point point) const {
        const std::size_t i =
            (std::size_t(point.y - area.y) * std::size_t(area.width) + std::size_t(point.x - area.x)) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

} // namespace murivo::platform
