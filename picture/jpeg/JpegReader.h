#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace murivo {

// Decodes a JPEG file with libjpeg-turbo, once, into the picture: RGB32 for colour (CMYK turned into RGB
// as Qt's reader turns it), Grayscale8 for grey, the pixels Qt's reader gives for the same file.
//
// The decoder's own judgement decides whether the picture is whole. Qt's reader shows what it could decode
// and fills the rest with grey; this one throws a Failure naming the file instead when:
//  - a scan's coded data ends before its last MCU ("premature end of data segment"), or holds codes no
//    table has, or restart markers out of order;
//  - the file ends before its end-of-image marker and some coefficient of some component has not been
//    coded to its full precision (a progressive file cut between two scans);
//  - a component is in no scan at all, or (progressive) its DC coefficients are never coded;
//  - the file is arithmetic-coded, has no end-of-image marker, and its last scan's coded data runs to the
//    end of the file: an arithmetic decoder reads zeros past the end of a scan that is whole, so such a
//    scan cannot be told from one that was cut;
//  - libjpeg refuses the file, or the picture is beyond the limits.
// A file whose scans leave coefficients out on purpose (a DC-only script, say) and end with the end-of-image
// marker is whole as its encoder made it; so is one without that marker whose every coefficient is coded,
// and one with stray bytes between its segments.
// With maxPixels given, a picture of more pixels is refused before it is decoded.
QImage readJpeg(const QByteArray& data, const QString& fileName, qint64 maxPixels = -1);

} // namespace murivo
