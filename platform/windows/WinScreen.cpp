/*
 * Carries pixels between packed RGB buffers and the desktop through GDI, in both directions.
 * Painting turns the picture into DIB rows and blits them onto the screen's context; reading clips
 * the area to the virtual desktop, blits it into a memory bitmap and turns the rows back into RGB.
 * Both ways swap red and blue and share the row length from dibBytesPerLine(). The GDI objects sit
 * in scope-bound helpers, so early returns and exceptions release them too.
 */
#include "platform/windows/WinScreen.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>

namespace murivo::platform::windows {

namespace {

// The screen's device context, released when it goes out of scope.
class ScreenContext {
public:
    ScreenContext()
        : m_dc(GetWindowDC(nullptr)) {
        // Throwing here means the destructor never runs, so ReleaseDC is never given a null
        // context.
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

// A memory device context with a bitmap selected into it, both deleted when it goes out of scope.
class MemoryBitmap {
public:
    // Does not throw: whatever fails stays null, valid() tells, and the destructor skips it.
    MemoryBitmap(HDC screen, int width, int height)
        : m_dc(CreateCompatibleDC(screen)) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        // With a positive height the bottom row would come first in memory, and read() would
        // return the area upside down.
        info.bmiHeader.biHeight = -height; // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        // The pixel memory belongs to the bitmap: m_bits is good only until DeleteObject and is
        // not freed on its own.
        m_bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &m_bits, nullptr, 0);
        if (m_dc != nullptr && m_bitmap != nullptr) {
            m_previous = SelectObject(m_dc, m_bitmap);
        }
    }
    ~MemoryBitmap() {
        // A bitmap cannot be deleted while it is selected into a context, so the earlier one goes
        // back first.
        if (m_previous != nullptr) {
            SelectObject(m_dc, m_previous);
        }
        if (m_bitmap != nullptr) {
            DeleteObject(m_bitmap);
        }
        if (m_dc != nullptr) {
            DeleteDC(m_dc);
        }
    }
    MemoryBitmap(const MemoryBitmap&) = delete;
    MemoryBitmap& operator=(const MemoryBitmap&) = delete;
    // m_previous is set only once both the context and the bitmap exist, so it vouches for both.
    bool valid() const { return m_previous != nullptr && m_bits != nullptr; }
    HDC dc() const { return m_dc; }
    const std::uint8_t* bits() const { return static_cast<const std::uint8_t*>(m_bits); }

private:
    HDC m_dc;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_previous = nullptr;
    void* m_bits = nullptr;
};

} // namespace

int WinScreen::dibBytesPerLine(int width) {
    // Rounds up to a multiple of 4: width 5 needs 15 bytes and gets 16, width 4 needs 12 and keeps
    // 12.
    return (width * 3 + 3) / 4 * 4;
}

std::vector<std::uint8_t> WinScreen::dibRows(const RgbImageView& picture) {
    const std::size_t stride = std::size_t(dibBytesPerLine(picture.width));
    std::vector<std::uint8_t> rows(stride * std::size_t(picture.height), 0);
    for (int row = 0; row < picture.height; ++row) {
        // The source steps by its own bytesPerLine, which may differ from the DIB's stride.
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
    // Must come before dibRows(), where a negative size cast to size_t would ask for a huge
    // buffer.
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

std::optional<ScreenPixels> WinScreen::read(Rect area) {
    const int desktopLeft = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int desktopTop = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int left = std::max(area.x, desktopLeft);
    const int top = std::max(area.y, desktopTop);
    // Added as long long, since x plus width may exceed an int. On a desktop from -1920 to 1920, x
    // = -2000 with width 200 gives left -1920 and right -1800: 120 columns remain.
    const long long right = std::min<long long>((long long)area.x + area.width,
                                                desktopLeft + GetSystemMetrics(SM_CXVIRTUALSCREEN));
    const long long bottom = std::min<long long>((long long)area.y + area.height,
                                                 desktopTop + GetSystemMetrics(SM_CYVIRTUALSCREEN));
    if (right <= left || bottom <= top) {
        return std::nullopt;
    }
    // Holds the clipped area, so its origin and size can differ from those asked for.
    ScreenPixels pixels{{left, top, int(right - left), int(bottom - top)}, {}};
    const ScreenContext screen;
    const MemoryBitmap copy(screen.get(), pixels.area.width, pixels.area.height);
    if (!copy.valid() || BitBlt(copy.dc(), 0, 0, pixels.area.width, pixels.area.height, screen.get(), left,
                                top, SRCCOPY | CAPTUREBLT) == 0) {
        return std::nullopt;
    }
    // GDI may batch its calls; the blit has to be finished before the bitmap's memory is read
    // directly.
    GdiFlush();
    const std::size_t stride = std::size_t(dibBytesPerLine(pixels.area.width));
    pixels.rgb.resize(std::size_t(pixels.area.width) * std::size_t(pixels.area.height) * 3);
    std::uint8_t* out = pixels.rgb.data();
    for (int row = 0; row < pixels.area.height; ++row) {
        // The source restarts at each padded row, while out runs on, as the result has no padding.
        const std::uint8_t* source = copy.bits() + std::size_t(row) * stride;
        for (int column = 0; column < pixels.area.width; ++column, source += 3, out += 3) {
            out[0] = source[2];
            out[1] = source[1];
            out[2] = source[0];
        }
    }
    return pixels;
}

void WinScreen::showMarks(const std::vector<Span>& spans, Rgb colour, int ms) {
    m_marks.show(spans, colour, ms);
}

} // namespace murivo::platform::windows
