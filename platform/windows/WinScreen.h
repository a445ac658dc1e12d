#pragma once

#include "platform/Screen.h"
#include "platform/windows/WinMarks.h"

#include <cstdint>
#include <vector>

namespace murivo::platform::windows {

// Paints on the device context of the whole screen (GetWindowDC with no window), over every window,
// until they repaint; shows marks in a window of their own.
class WinScreen final : public Screen {
public:
    // Throws std::runtime_error when Windows gives no screen context or does not paint.
    void paint(const RgbImageView& picture, Point topLeft) override;
    void showMarks(const std::vector<Span>& spans, Rgb colour, int ms) override;
    // Copies the screen's pixels (every monitor) from its device context.
    std::optional<ScreenPixels> read(Rect area) override;
    // The marks, in their window.
    const WinMarks& marks() const { return m_marks; }

    // The picture as the rows of a top-down 24-bit DIB: blue, green, red bytes, each row padded to 4 bytes.
    static std::vector<std::uint8_t> dibRows(const RgbImageView& picture);
    static int dibBytesPerLine(int width);

private:
    WinMarks m_marks;
};

} // namespace murivo::platform::windows
