#pragma once

#include <QString>
#include <QtGlobal>

namespace murivo {

// Largest picture Murivo takes: no side over 32768 pixels and a 24-bit working copy of at most 256 MiB.
constexpr int maxPictureSide = 32768;
constexpr qint64 maxWorkingCopyBytes = qint64(256) * 1024 * 1024;

// Bytes of a 24-bit bitmap of that size, each row padded to four bytes.
qint64 workingCopyBytes(qint64 width, qint64 height);

// Throws a Failure naming the file (when given) if a picture of that size is beyond the limits.
void checkPictureSize(qint64 width, qint64 height, const QString& fileName = {});

} // namespace murivo
