/*
 * Copies an RGB picture straight onto the screen through GDI and passes marks on to the marks
 * window. To paint, the picture is first rewritten in the byte order and row padding GDI expects,
 * then drawn in one call at its own size. The screen's device context is held only for that call
 * and is given back on every way out, exceptions included.
 */
#include "platform/windows/WinScreen.h"

#include <windows.h>

#include <stdexcept>

namespace murivo::platform::windows {

namespace {

// The screen's device context, released when it goes out of scope.
class ScreenContext {
public:
    ScreenContext()
        : m_dc(GetWindowDC(nullptr)) {
        // Throwing here means the destructor does not run, so ReleaseDC never gets a null context.
        if (m_dc == nullptr) {
            throw std::runtime_error("Windows did not give Murivo the screen to paint on");
        }
    }
    ~ScreenContext() { ReleaseDC(nullptr, m_dc); }
    ScreenContext(const ScreenContext&) = delete;
    ScreenContext& operator=(const ScreenContext&) = delete;
    HDC get() const { return m_dc; }

private:
    HDC m_dc;
};

} // namespace

int WinScreen::dibBytesPerLine(int width) {
    // Rounds up to a multiple of 4, as GDI requires of DIB rows: width 5 needs 15 bytes and gets
    // 16, width 4 needs 12 and stays at 12.
    return (width * 3 + 3) / 4 * 4;
}

std::vector<std::uint8_t> WinScreen::dibRows(const RgbImageView& picture) {
    const std::size_t stride = std::size_t(dibBytesPerLine(picture.width));
    std::vector<std::uint8_t> rows(stride * std::size_t(picture.height), 0);
    for (int row = 0; row < picture.height; ++row) {
        // Each row starts from its own offset, because the picture's bytesPerLine and the DIB's
        // stride may pad differently; the target's padding bytes stay zero.
        const std::uint8_t* source = picture.bits + std::size_t(row) * std::size_t(picture.bytesPerLine);
        std::uint8_t* target = rows.data() + std::size_t(row) * stride;
        for (int column = 0; column < picture.width; ++column, source += 3, target += 3) {
            target[0] = source[2];
            target[1] = source[1];
            target[2] = source[0];
        }
    }
    return rows;
}

void WinScreen::paint(const RgbImageView& picture, Point topLeft) {
    if (picture.width <= 0 || picture.height <= 0 || picture.bits == nullptr) {
        return;
    }
    const std::vector<std::uint8_t> rows = dibRows(picture);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = picture.width;
    info.bmiHeader.biHeight = -picture.height; // top-down, like the picture
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    const ScreenContext screen;
    const int lines =
        StretchDIBits(screen.get(), topLeft.x, topLeft.y, picture.width, picture.height, 0, 0, picture.width,
                      picture.height, rows.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    if (lines == 0 || lines == static_cast<int>(GDI_ERROR)) {
        throw std::runtime_error("Windows did not paint the picture on the screen");
    }
}

void WinScreen::showMarks(const std::vector<Span>& spans, Rgb colour, int ms) {
    m_marks.show(spans, colour, ms);
}

} // namespace murivo::platform::windows
