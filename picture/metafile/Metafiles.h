#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace murivo {

// The metafile players. Each checks every record against the data's length and throws a Failure naming
// the file when the data is not a metafile of its kind or is beyond the limits.

// A Windows metafile (with or without the placeable header), played onto a white image at its natural size.
QImage readWindowsMetafile(const QByteArray& data, const QString& fileName);

// An enhanced metafile, played onto a white image at its natural size.
QImage readEnhancedMetafile(const QByteArray& data, const QString& fileName);

} // namespace murivo
