#pragma once

// Bitmaps inside metafile records: device-independent bitmaps (BITMAPINFO + bits) and the old Bitmap16.
// A DIB is checked (header sizes, dimensions, colour table and bits against the bytes present) and then
// decoded by Qt's BMP reader behind a made-up BITMAPFILEHEADER. A bitmap that fails the checks decodes
// to a null image: the record then draws nothing and the rest of the picture still draws.

#include <QByteArrayView>
#include <QColor>
#include <QImage>

namespace murivo::metafile {

// Largest embedded bitmap: no side over 32768 pixels and at most 2^25 pixels (128 MiB decoded).
constexpr qint64 maxDibSide = 32768;
constexpr qint64 maxDibPixels = qint64(1) << 25;

constexpr quint32 dibPaletteColours = 1; // DIB_PAL_COLORS: the colour table holds palette indices

// A DIB whose header and colour table lie in info and whose pixels lie in bits (EMF).
// keepAlpha: a 32-bit BI_RGB bitmap keeps its alpha bytes (premultiplied, for AlphaBlend).
QImage decodeDib(QByteArrayView info, QByteArrayView bits, quint32 usage, bool keepAlpha = false);

// A DIB whose pixels follow its colour table directly (WMF).
QImage decodePackedDib(QByteArrayView packed, quint32 usage);

// The bytes a packed DIB's header and colour table take, or -1 when the header is not valid.
qint64 dibInfoBytes(QByteArrayView info, quint32 usage);

// Whether a DIB's rows are stored bottom row first (the usual way); false for a top-down DIB.
bool dibIsBottomUp(QByteArrayView info);

// A DIB header naming fewer rows, for records that carry only some of a bitmap's scan lines.
QByteArray withRows(QByteArrayView info, qint64 rows);

// A Bitmap16 (Type, Width, Height, WidthBytes, Planes, BitsPixel) whose bits start at bitsOffset.
// Monochrome bits draw as GDI draws them onto a colour device: 0 in the text colour, 1 in the background.
QImage decodeBitmap16(QByteArrayView bitmap, qint64 bitsOffset, const QColor& foreground,
                      const QColor& background);

} // namespace murivo::metafile
