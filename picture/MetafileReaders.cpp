// Placeholder until the metafile players land: both formats are refused with a clear message.
#include "PictureReaders.h"

#include "Failure.h"

#include <QFileInfo>

namespace murivo {

QImage readWindowsMetafile(const QByteArray& /*data*/, const QString& fileName) {
    throw Failure(
        QStringLiteral("Cannot read '%1': metafiles cannot be read yet").arg(QFileInfo(fileName).fileName()));
}

QImage readEnhancedMetafile(const QByteArray& /*data*/, const QString& fileName) {
    throw Failure(QStringLiteral("Cannot read '%1': enhanced metafiles cannot be read yet")
                      .arg(QFileInfo(fileName).fileName()));
}

} // namespace murivo
