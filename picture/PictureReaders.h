#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace murivo {

// The readers behind the load path, beside the metafile players. Each checks every read against the data's
// length and throws a Failure naming the file when the data is not a picture of its kind or is beyond the
// limits.

// A RIFF 'ACON' animated cursor: its first frame (in 'seq ' order when present) at the frame's own size.
QImage readAnimatedCursor(const QByteArray& data, const QString& fileName);

// Throws a Failure when a bmp, gif, png or ico file is cut short (which Qt's readers do not report for the
// first two), or declares a picture size beyond the limits.
void requireWholeFile(const char* format, const QByteArray& data, const QString& fileName);

// The colour indexes of a run-length bitmap (RLE8 or RLE4) as its codes set them, one byte a pixel, top
// row first, colour 0 where the codes leave pixels out; a null image for any other file. Throws a Failure
// as requireWholeFile does for codes past the end of the file or outside the picture.
QImage runLengthPixels(const QByteArray& data, const QString& fileName);

// A bitmap file. One of 24 bits a pixel, uncompressed (as most tools write photographs), becomes a
// picture within the file's own bytes, so that a large one takes no more memory than its file; any other
// through Qt's reader. Refused as readWithQt refuses.
QImage readBitmap(QByteArray data, const QString& fileName);

// Decodes a picture in a format Qt reads (bmp, ico, cur, gif, png): the first image or frame,
// without automatic rotation, refused before decoding when it is beyond the limits.
QImage readWithQt(const QByteArray& data, const char* format, const QString& fileName);

} // namespace murivo
