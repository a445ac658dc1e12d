/*
 * Works out how many bytes a 24-bit bitmap takes and throws a Failure for a picture with a
 * negative side, too long a side or too many bytes; a side of zero passes.
 */
#include "picture/limits/PictureLimits.h"

#include "failure/Failure.h"

#include <QFileInfo>

namespace murivo {

qint64 workingCopyBytes(qint64 width, qint64 height) {
    // Rounds up to a multiple of four: a width of 5 has 15 colour bytes and a 16-byte row.
    const qint64 stride = ((width * 3) + 3) / 4 * 4;
    return stride * height;
}

void checkPictureSize(qint64 width, qint64 height, const QString& fileName) {
    const QString subject = fileName.isEmpty()
                                ? QStringLiteral("The picture")
                                : QStringLiteral("The picture in '%1'").arg(QFileInfo(fileName).fileName());
    if (width < 0 || height < 0) {
        throw Failure(QStringLiteral("%1 has an invalid size (%2 x %3)").arg(subject).arg(width).arg(height));
    }
    if (width > maxPictureSide || height > maxPictureSide) {
        throw Failure(QStringLiteral("%1 is too large (%2 x %3 pixels; at most %4 on a side)")
                          .arg(subject)
                          .arg(width)
                          .arg(height)
                          .arg(maxPictureSide));
    }
    // Both sides may be within the limit and still fail here: 32768 x 32768 needs 98304 * 32768 =
    // 3221225472 bytes.
    if (workingCopyBytes(width, height) > maxWorkingCopyBytes) {
        throw Failure(QStringLiteral("%1 is too large (%2 x %3 pixels would need more than 256 MiB)")
                          .arg(subject)
                          .arg(width)
                          .arg(height));
    }
}

} // namespace murivo
