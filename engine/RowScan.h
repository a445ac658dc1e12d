#pragma once

#include <QtGlobal>

#include <bit>
#include <cstdint>
#include <optional>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define MURIVO_SCAN_SSE2 1
#endif

namespace murivo {

// A colour as the three bytes of a pixel of a 24-bit working copy.
struct PixelBytes {
    uchar red = 0;
    uchar green = 0;
    uchar blue = 0;
};

// The bytes of a colour index (0x00BBGGRR), or nothing when no 24-bit pixel can equal it.
inline std::optional<PixelBytes> pixelBytesOf(qint32 colourIndex) {
    if (colourIndex < 0 || colourIndex > 0xFFFFFF) {
        return std::nullopt;
    }
    return PixelBytes{uchar(colourIndex & 0xFF), uchar((colourIndex >> 8) & 0xFF),
                      uchar((colourIndex >> 16) & 0xFF)};
}

#if defined(MURIVO_SCAN_SSE2)
// Sixteen pixels of a row at once: their 48 bytes against the colour's bytes repeated. Bit 3i of the
// result is set when pixel i equals the colour, that is when its three bytes all do.
class SixteenPixels {
public:
    explicit SixteenPixels(PixelBytes colour) {
        alignas(16) uchar bytes[48];
        for (int i = 0; i < 48; i += 3) {
            bytes[i] = colour.red;
            bytes[i + 1] = colour.green;
            bytes[i + 2] = colour.blue;
        }
        for (int i = 0; i < 3; ++i) {
            m_pattern[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes + std::ptrdiff_t(16) * i));
        }
    }
    std::uint64_t matches(const uchar* pixels) const {
        std::uint64_t equal = 0;
        for (int i = 0; i < 3; ++i) {
            const __m128i chunk =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + std::ptrdiff_t(16) * i));
            equal |= std::uint64_t(std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, m_pattern[i]))))
                     << (16 * i);
        }
        return equal & (equal >> 1) & (equal >> 2) & 0x249249249249ull;
    }

private:
    __m128i m_pattern[3];
};
#endif

// Calls found(column) for every pixel of the row (width pixels of 3 bytes) that has the colour, left to
// right. found may throw; the scan then ends there.
template <class Found> void forEachPixelOf(const uchar* line, int width, PixelBytes colour, Found&& found) {
    int column = 0;
#if defined(MURIVO_SCAN_SSE2)
    const SixteenPixels sixteen(colour);
    for (; column + 16 <= width; column += 16) {
        for (std::uint64_t hits = sixteen.matches(line + qsizetype(3) * column); hits != 0;
             hits &= hits - 1) {
            found(column + std::countr_zero(hits) / 3);
        }
    }
#endif
    for (; column < width; ++column) {
        const uchar* pixel = line + qsizetype(3) * column;
        if (pixel[0] == colour.red && pixel[1] == colour.green && pixel[2] == colour.blue) {
            found(column);
        }
    }
}

// Calls run(first, last) for each maximal run of consecutive pixels of the colour in the row, left to
// right; a run is reported once the pixel after it is known not to belong to it.
template <class Run> void forEachRunOf(const uchar* line, int width, PixelBytes colour, Run&& run) {
    int first = -1;
    int last = -2;
    forEachPixelOf(line, width, colour, [&](int column) {
        if (column != last + 1) {
            if (first >= 0) {
                run(first, last);
            }
            first = column;
        }
        last = column;
    });
    if (first >= 0) {
        run(first, last);
    }
}

} // namespace murivo
