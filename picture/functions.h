#pragma once

#include "picture/Picture.h"
#include "picture/limits/PictureLimits.h"

#include <QImage>

namespace murivo {

// A new 24-bit bitmap as large as the picture, white, with the picture drawn on it at (0, 0).
// Throws a Failure when no picture is loaded or the copy cannot be made.
QImage makeWorkingCopy(const Picture& picture);

// Turns the bitmap into 24 bits per pixel and replaces every colour byte b of each row by 255 - b;
// the row padding after width * 3 bytes is left alone.
QImage& InvertBitmap(QImage& bitmap);

// The colour index of the shown bitmap at a point, or 4294967295 (every bit set) outside it.
// Throws "Can only modify an image if it contains a bitmap" for any other kind of picture.
quint32 pickColour(const Picture& shown, QPoint at);

// The colour index of a pixel colour: red in the lowest byte, then green, then blue.
quint32 colourIndex(QRgb rgb);

} // namespace murivo
