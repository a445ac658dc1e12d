#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace murivo::wintest {

// A rectangle of the screen as it was read from the screen's device context.
class ScreenCapture {
public:
    ScreenCapture() = default;
    // Reads width x height pixels from the screen, top-left at (x, y).
    static ScreenCapture grab(int x, int y, int width, int height);
    static ScreenCapture grabScreen();

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }
    // The colour at (x, y) of the captured rectangle, as COLORREF (red in the low byte).
    COLORREF at(int x, int y) const {
        return m_pixels[std::size_t(y) * std::size_t(m_width) + std::size_t(x)];
    }

    // Writes the capture as a 24-bit BMP file; false when the file cannot be written.
    bool saveBmp(const std::wstring& file) const;

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<COLORREF> m_pixels;
};

// The largest difference of the red, green and blue parts of two colours.
int colourDistance(COLORREF a, COLORREF b);

} // namespace murivo::wintest
