#pragma once

#include "picture/Picture.h"
#include "picture/limits/PictureLimits.h"

#include <QImage>

namespace murivo {

// A 24-bit bitmap as large as the picture, white, with the picture drawn on it at (0, 0): a new one, or
// the picture's own image where that is one already (nothing writes to a working copy).
// Throws a Failure when no picture is loaded or the copy cannot be made.
QImage makeWorkingCopy(const Picture& picture);

// The working copy runs inside a run share. Nothing writes to a working copy, so a run over the same,
// unchanged picture as a run under way takes that run's copy instead of making one of its own, and runs
// nested inside each other cost no more picture memory than one.
class SharedWorkingCopy {
public:
    // The copy made before, while the picture is the same and unchanged since; else a new one (made as
    // makeWorkingCopy makes it, and throwing as it does).
    QImage of(const Picture& picture);
    // Gives the copy up, once the runs that shared it have ended.
    void release();

private:
    QImage m_copy;
    qint64 m_madeFrom = 0; // the cache key of the picture's image, which changes with every change
    bool m_made = false;
};

// Turns the bitmap into 24 bits per pixel and replaces every colour byte b of each row by 255 - b;
// the row padding after width * 3 bytes is left alone.
QImage& InvertBitmap(QImage& bitmap);

// The colour index of the shown bitmap at a point, or 4294967295 (every bit set) outside it.
// Throws "Can only modify an image if it contains a bitmap" for any other kind of picture.
quint32 pickColour(const Picture& shown, QPoint at);

// The colour index of a pixel colour: red in the lowest byte, then green, then blue.
quint32 colourIndex(QRgb rgb);

} // namespace murivo
