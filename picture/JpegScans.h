#pragma once

#include <QByteArray>
#include <QString>

namespace murivo {

// Walks a JPEG file from its start to its end-of-image marker, the way the decoder will: every marker
// segment must lie within the file, the declared size within the limits, and the coded data of every scan
// must hold each of the scan's MCUs (its Huffman codes are followed, no pixel is computed), and the scans
// together must code every coefficient of every component to its full precision. Otherwise the decoder
// would fill in what is missing with grey, and Murivo refuses the file instead: a Failure naming the file.
// Data that is not a JPEG stream is left to the reader to refuse, and so are scans coded in ways not
// followed here (arithmetic coding, or Huffman tables the file does not define).
void checkJpeg(const QByteArray& data, const QString& fileName);

} // namespace murivo
