/*
 * Converts between 8-bit RGB rows and the root visual's pixel layout, and carries the pixels to
 * and from the root window. The constructor takes the layout (pixel size, row padding, byte order,
 * colour masks) from the connection's setup, and both directions rely on it. paint sends bands of
 * rows made by convertRows, while read fetches bands and undoes the same packing.
 */
#include "platform/x11/X11Screen.h"

#include "platform/x11/XcbReply.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <stdexcept>

namespace murivo::platform::x11 {

namespace {

// Puts an 8-bit component into the bits of a visual's colour mask.
std::uint32_t scaleIntoMask(std::uint8_t value, std::uint32_t mask) {
    // An empty mask has 32 trailing zeros, and a shift by 32 is undefined.
    if (mask == 0) {
        return 0;
    }
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    // Keeps the component's highest bits: 200 for the mask 0xf800 (5 bits, shift 11) becomes 200
    // >> 3 = 25, which lands as 0xc800.
    const std::uint32_t scaled =
        bits >= 8 ? std::uint32_t(value) << (bits - 8) : std::uint32_t(value) >> (8 - bits);
    return (scaled << shift) & mask;
}

// An 8-bit component from the bits of a visual's colour mask.
std::uint8_t scaleFromMask(std::uint32_t pixel, std::uint32_t mask) {
    // Without this, no bits would mean a division by zero below.
    if (mask == 0) {
        return 0;
    }
    const int bits = std::popcount(mask);
    const std::uint32_t value = (pixel & mask) >> std::countr_zero(mask);
    // A wider component drops its low bits: 1023 of 10 bits gives 255. A narrow one is scaled: 25
    // of 5 bits gives 25 * 255 / 31 = 205, so a 200 painted through such a mask reads back as 205.
    if (bits >= 8) {
        return static_cast<std::uint8_t>(value >> (bits - 8));
    }
    // Spread the few bits over the whole byte, so that the largest value is 255.
    return static_cast<std::uint8_t>(value * 255u / ((1u << bits) - 1u));
}

// Owns a graphics context on the server for the length of one paint and frees it on every way out,
// a throw included. It is not copyable, since two owners would free the same id.
class GraphicsContext {
public:
    GraphicsContext(xcb_connection_t* connection, xcb_window_t root)
        : m_connection(connection)
        , m_gc(xcb_generate_id(connection)) {
        // The default mode would leave out the parts of the root that child windows cover.
        const std::uint32_t values[] = {XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS};
        xcb_create_gc(m_connection, m_gc, root, XCB_GC_SUBWINDOW_MODE, values);
    }
    // At the end of paint this request is queued after the flush, so it leaves with the
    // connection's next output.
    ~GraphicsContext() { xcb_free_gc(m_connection, m_gc); }
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;
    xcb_gcontext_t id() const { return m_gc; }

private:
    xcb_connection_t* m_connection;
    xcb_gcontext_t m_gc;
};

} // namespace

X11Screen::X11Screen(xcb_connection_t* connection, const xcb_screen_t* screen)
    : m_connection(connection)
    , m_root(screen->root)
    , m_depth(screen->root_depth)
    , m_width(screen->width_in_pixels)
    , m_height(screen->height_in_pixels) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    m_msbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    // The bits a pixel takes can exceed its depth: depth 24 is often stored in 32 bits. The row
    // padding also belongs to the format.
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats)) {
        if (formats.data->depth == m_depth) {
            m_bitsPerPixel = formats.data->bits_per_pixel;
            m_scanlinePad = formats.data->scanline_pad;
        }
    }
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem; xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
             xcb_visualtype_next(&visuals)) {
            // The masks must be those of the root's own visual, as others of the same depth may
            // order the colours differently.
            if (visuals.data->visual_id == screen->root_visual) {
                m_redMask = visuals.data->red_mask;
                m_greenMask = visuals.data->green_mask;
                m_blueMask = visuals.data->blue_mask;
            }
        }
    }
    // The conversion loops work on whole bytes and a 32-bit pixel value, so other sizes are turned
    // away here.
    if (m_bitsPerPixel != 16 && m_bitsPerPixel != 24 && m_bitsPerPixel != 32) {
        throw std::runtime_error("The screen's pixel format is not one Murivo can paint on");
    }
}

int X11Screen::bytesPerLine(int width) const {
    const int bits = width * m_bitsPerPixel;
    // Rounds the row up to whole padding units: 5 pixels of 24 bits are 120 bits, which with a pad
    // of 32 make 4 units, 16 bytes for 15 of pixels.
    return ((bits + m_scanlinePad - 1) / m_scanlinePad) * (m_scanlinePad / 8);
}

std::vector<std::uint8_t> X11Screen::convertRows(const RgbImageView& picture, int firstRow,
                                                 int rowCount) const {
    const int stride = bytesPerLine(picture.width);
    const int bytesPerPixel = m_bitsPerPixel / 8;
    // The zero fill also gives the padding at the end of each row a defined value. The rows asked
    // for must lie within the picture, as nothing here checks them.
    std::vector<std::uint8_t> out(std::size_t(stride) * std::size_t(rowCount), 0);
    for (int row = 0; row < rowCount; ++row) {
        const std::uint8_t* source =
            picture.bits + std::size_t(firstRow + row) * std::size_t(picture.bytesPerLine);
        std::uint8_t* target = out.data() + std::size_t(row) * std::size_t(stride);
        for (int column = 0; column < picture.width; ++column, source += 3, target += bytesPerPixel) {
            const std::uint32_t pixel = scaleIntoMask(source[0], m_redMask) |
                                        scaleIntoMask(source[1], m_greenMask) |
                                        scaleIntoMask(source[2], m_blueMask);
            for (int byte = 0; byte < bytesPerPixel; ++byte) {
                // The server's byte order decides, not this machine's: a 16-bit 0xc800 goes out as
                // c8 00 when the most significant byte is first, else as 00 c8.
                const int shift = m_msbFirst ? 8 * (bytesPerPixel - 1 - byte) : 8 * byte;
                target[byte] = static_cast<std::uint8_t>(pixel >> shift);
            }
        }
    }
    return out;
}

std::optional<ScreenPixels> X11Screen::read(Rect area) const {
    const int left = std::max(area.x, 0);
    const int top = std::max(area.y, 0);
    // The sum is made in long long so that a far-off area cannot overflow int. An area at x -10 of
    // width 50 becomes 0 to 40, and the result's own area tells the caller so.
    const int right = int(std::min<long long>((long long)area.x + area.width, m_width));
    const int bottom = int(std::min<long long>((long long)area.y + area.height, m_height));
    if (right <= left || bottom <= top) {
        return std::nullopt;
    }
    ScreenPixels pixels{{left, top, right - left, bottom - top}, {}};
    pixels.rgb.resize(std::size_t(pixels.area.width) * std::size_t(pixels.area.height) * 3);
    const int bytesPerPixel = m_bitsPerPixel / 8;
    const int stride = bytesPerLine(pixels.area.width);
    // Bands of rows, so that no reply grows past what a server answers at once.
    const int bandRows = std::max(1, (8 << 20) / std::max(stride, 1));
    // With rows of 7680 bytes (1920 pixels of 32 bits), 8 MiB hold 1092 rows, so a height of 1080
    // takes one request.
    for (int row = 0; row < pixels.area.height; row += bandRows) {
        const int rows = std::min(bandRows, pixels.area.height - row);
        xcb_generic_error_t* error = nullptr;
        const XcbReply<xcb_get_image_reply_t> image(
            xcb_get_image_reply(m_connection,
                                xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root,
                                              std::int16_t(left), std::int16_t(top + row),
                                              std::uint16_t(pixels.area.width), std::uint16_t(rows), ~0u),
                                &error));
        // xcb hands the error over to the caller to free; it stays null when there is none.
        std::free(error);
        // A shorter reply would be read past its end below. One failed band gives up the whole
        // read, so no partly filled picture is returned.
        if (!image || xcb_get_image_data_length(image.get()) < stride * rows) {
            return std::nullopt;
        }
        const std::uint8_t* data = xcb_get_image_data(image.get());
        // The output rows are packed without padding, so out runs on from row to row while source
        // restarts at each stride.
        std::uint8_t* out = pixels.rgb.data() + std::size_t(row) * std::size_t(pixels.area.width) * 3;
        for (int y = 0; y < rows; ++y) {
            const std::uint8_t* source = data + std::size_t(y) * std::size_t(stride);
            for (int x = 0; x < pixels.area.width; ++x, source += bytesPerPixel, out += 3) {
                std::uint32_t pixel = 0;
                for (int byte = 0; byte < bytesPerPixel; ++byte) {
                    const int shift = m_msbFirst ? 8 * (bytesPerPixel - 1 - byte) : 8 * byte;
                    pixel |= std::uint32_t(source[byte]) << shift;
                }
                out[0] = scaleFromMask(pixel, m_redMask);
                out[1] = scaleFromMask(pixel, m_greenMask);
                out[2] = scaleFromMask(pixel, m_blueMask);
            }
        }
    }
    return pixels;
}

void X11Screen::paint(const RgbImageView& picture, Point topLeft) {
    if (picture.width <= 0 || picture.height <= 0 || picture.bits == nullptr) {
        return;
    }
    const GraphicsContext gc(m_connection, m_root);
    // A PutImage request must fit the server's maximum request length; send the picture in bands of rows.
    const std::size_t maxRequestBytes = std::size_t(xcb_get_maximum_request_length(m_connection)) * 4;
    const std::size_t headerBytes = 24;
    const std::size_t stride = std::size_t(bytesPerLine(picture.width));
    // At least one row must fit; otherwise the bands would have no rows and the loop would never
    // advance.
    if (stride + headerBytes > maxRequestBytes) {
        throw std::runtime_error("The picture is too wide to paint on this screen");
    }
    // For a limit of 262140 bytes and rows of 7680, (262140 - 24) / 7680 gives 34 rows a band.
    const int bandRows = int(std::min<std::size_t>((maxRequestBytes - headerBytes) / stride, 1024));
    for (int row = 0; row < picture.height; row += bandRows) {
        const int rows = std::min(bandRows, picture.height - row);
        const std::vector<std::uint8_t> band = convertRows(picture, row, rows);
        const int y = topLeft.y + row;
        // A row further down would wrap to a negative place in the 16-bit coordinate.
        if (y > 32767) {
            break;
        }
        // xcb has copied or written the data when this returns, so the band may go at the end of
        // the pass.
        xcb_put_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, gc.id(), std::uint16_t(picture.width),
                      std::uint16_t(rows), std::int16_t(topLeft.x), std::int16_t(y), 0, m_depth,
                      std::uint32_t(band.size()), band.data());
    }
    xcb_flush(m_connection);
}

} // namespace murivo::platform::x11
