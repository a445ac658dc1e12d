#include "picture/PictureFormats.h"

#include "failure/Failure.h"
#include "picture/PictureReaders.h"
#include "picture/functions.h"
#include "picture/limits/PictureLimits.h"
#include "picture/metafile/Metafiles.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStringList>

#include <array>

namespace murivo {

namespace {

constexpr std::array<PictureFormat, 9> formats{{
    {"bmp", "Bitmaps", PictureKind::Bitmap},
    {"ico", "Icons", PictureKind::Icon},
    {"wmf", "Metafiles", PictureKind::Metafile},
    {"emf", "Enhanced Metafiles", PictureKind::EnhancedMetafile},
    {"jpeg", "JPEG Image File", PictureKind::Jpeg},
    {"jpg", "JPEG Image File", PictureKind::Jpeg},
    {"gif", "CompuServe GIF Image", PictureKind::Gif},
    {"ani", "ANI Image", PictureKind::AnimatedCursor},
    {"png", "Portable Network Graphics", PictureKind::Png},
}};

// No picture file Murivo can take is larger than this.
constexpr qint64 maxFileBytes = qint64(512) * 1024 * 1024;

QString displayName(const QString& fileName) {
    return QFileInfo(fileName).fileName();
}

} // namespace

std::span<const PictureFormat> pictureFormats() {
    return formats;
}

std::optional<PictureFormat> formatForFile(const QString& fileName) {
    const QString extension = QFileInfo(fileName).suffix();
    for (const PictureFormat& format : formats) {
        if (extension.compare(QLatin1String(format.extension), Qt::CaseInsensitive) == 0) {
            return format;
        }
    }
    return std::nullopt;
}

QString openPictureFilter() {
    QStringList all;
    QStringList entries;
    for (const PictureFormat& format : formats) {
        const QString pattern = QStringLiteral("*.") + QLatin1String(format.extension);
        all << pattern;
        entries << QStringLiteral("%1 (%2)").arg(QLatin1String(format.description), pattern);
    }
    entries.prepend(QStringLiteral("All (%1)").arg(all.join(QLatin1Char(' '))));
    return entries.join(QStringLiteral(";;"));
}

QImage readWithQt(const QByteArray& data, const char* format, const QString& fileName) {
    // Pictures within Murivo's limits decode into at most 32 bits a pixel.
    static const bool limited = [] {
        QImageReader::setAllocationLimit(int(maxWorkingCopyBytes * 4 / 3 / (qint64(1024) * 1024)) + 64);
        return true;
    }();
    (void)limited;
    QByteArray bytes = data; // shared, not copied
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(false);
    requireWholeFile(format, data, fileName); // first: reading the size may already read chunks
    const QSize declared = reader.size();
    if (declared.isValid()) {
        checkPictureSize(declared.width(), declared.height(), fileName);
    }
    QImage image;
    if (!reader.read(&image)) {
        throw Failure(
            QStringLiteral("Cannot read '%1': it is not a valid %2 file (%3)")
                .arg(displayName(fileName), QString::fromLatin1(format).toUpper(), reader.errorString()));
    }
    checkPictureSize(image.width(), image.height(), fileName);
    return image;
}

Picture readPicture(PictureKind kind, const QByteArray& data, const QString& fileName) {
    switch (kind) {
    case PictureKind::Bitmap:
        return Picture(kind, readWithQt(data, "bmp", fileName));
    case PictureKind::Icon:
        return Picture(kind, readWithQt(data, "ico", fileName));
    case PictureKind::Jpeg:
        return Picture(kind, readWithQt(data, "jpeg", fileName));
    case PictureKind::Gif:
        return Picture(kind, readWithQt(data, "gif", fileName));
    case PictureKind::Png:
        return Picture(kind, readWithQt(data, "png", fileName));
    case PictureKind::AnimatedCursor:
        return Picture(kind, readAnimatedCursor(data, fileName));
    case PictureKind::Metafile:
        return Picture(kind, readWindowsMetafile(data, fileName));
    case PictureKind::EnhancedMetafile:
        return Picture(kind, readEnhancedMetafile(data, fileName));
    }
    throw Failure(QStringLiteral("Unknown picture kind"));
}

Picture loadPicture(const QString& fileName) {
    const std::optional<PictureFormat> format = formatForFile(fileName);
    if (!format) {
        throw Failure(
            QStringLiteral("Unknown picture file extension (.%1)").arg(QFileInfo(fileName).suffix()));
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Failure(QStringLiteral("Cannot open '%1': %2").arg(fileName, file.errorString()));
    }
    if (file.size() > maxFileBytes) {
        throw Failure(QStringLiteral("Cannot read '%1': the file is larger than %2 MiB")
                          .arg(displayName(fileName))
                          .arg(maxFileBytes / (qint64(1024) * 1024)));
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw Failure(QStringLiteral("Cannot read '%1': %2").arg(fileName, file.errorString()));
    }
    return readPicture(format->kind, data, fileName);
}

} // namespace murivo
