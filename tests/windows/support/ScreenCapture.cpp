/*
 * Copies a rectangle of the screen into memory through GDI and can write it out as a BMP file. The
 * pixels end up in one vector, top row first, which at() indexes and saveBmp() reads back. Where
 * the size is not positive or no bitmap can be made, the capture stays 0 x 0.
 */
#include "tests/windows/support/ScreenCapture.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace murivo::wintest {

ScreenCapture ScreenCapture::grab(int x, int y, int width, int height) {
    ScreenCapture capture;
    if (width <= 0 || height <= 0) {
        return capture;
    }
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down
    info.bmiHeader.biPlanes = 1;
    // Four bytes a pixel leave no padding between rows, so the loop below can treat the bits as
    // one array.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap != nullptr) {
        const HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, screen, x, y, SRCCOPY);
        // GDI may batch the blit, so it is flushed before the bits are read directly.
        GdiFlush();
        const auto* bytes = static_cast<const std::uint8_t*>(bits);
        capture.m_width = width;
        capture.m_height = height;
        capture.m_pixels.resize(std::size_t(width) * std::size_t(height));
        for (std::size_t i = 0; i < capture.m_pixels.size(); ++i) {
            // The bits hold blue first: pixel 1 takes red from byte 6 and blue from byte 4.
            capture.m_pixels[i] = RGB(bytes[4 * i + 2], bytes[4 * i + 1], bytes[4 * i]);
        }
        // A bitmap still selected into a device context cannot be deleted.
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return capture;
}

ScreenCapture ScreenCapture::grabScreen() {
    return grab(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
}

bool ScreenCapture::saveBmp(const std::wstring& file) const {
    // Rows are padded to a multiple of 4 bytes: 5 pixels take 15, stored as 16.
    const int stride = (m_width * 3 + 3) / 4 * 4;
    BITMAPFILEHEADER head{};
    BITMAPINFOHEADER info{};
    info.biSize = sizeof(info);
    info.biWidth = m_width;
    info.biHeight = -m_height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    head.bfType = 0x4D42; // "BM"
    head.bfOffBits = sizeof(head) + sizeof(info);
    head.bfSize = head.bfOffBits + DWORD(stride) * DWORD(m_height);
    std::ofstream out(std::filesystem::path(file), std::ios::binary);
    out.write(reinterpret_cast<const char*>(&head), sizeof(head));
    out.write(reinterpret_cast<const char*>(&info), sizeof(info));
    // Reused for each row; the padding stays zero, as only the first 3 * m_width bytes are
    // written.
    std::vector<char> row(std::size_t(stride), 0);
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            const COLORREF c = at(x, y);
            row[std::size_t(3 * x)] = char(GetBValue(c));
            row[std::size_t(3 * x + 1)] = char(GetGValue(c));
            row[std::size_t(3 * x + 2)] = char(GetRValue(c));
        }
        out.write(row.data(), stride);
    }
    return bool(out);
}

// Takes the maximum, not the sum: (255, 0, 0) and (250, 10, 0) are 10 apart.
int colourDistance(COLORREF a, COLORREF b) {
    return std::max({std::abs(int(GetRValue(a)) - int(GetRValue(b))),
                     std::abs(int(GetGValue(a)) - int(GetGValue(b))),
                     std::abs(int(GetBValue(a)) - int(GetBValue(b)))});
}

} // namespace murivo::wintest
