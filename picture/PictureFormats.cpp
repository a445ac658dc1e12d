/*
 * Turns a picture file into a Picture, going from its extension to a kind, from the file to its
 * bytes, and from the bytes to the reader for that kind. One table links extensions, dialog texts
 * and kinds, so the open dialog's filter and the lookup by file name agree on what can be loaded.
 * The file is read into memory under a size limit before any decoding starts. Formats decoded by
 * Qt then pass through a shared sequence: structure check, declared size, decoding, actual size. A
 * problem found on the way is thrown as a Failure whose text is meant for the user.
 */
#include "picture/PictureFormats.h"

#include "failure/Failure.h"
#include "picture/PictureReaders.h"
#include "picture/functions.h"
#include "picture/jpeg/JpegReader.h"
#include "picture/limits/PictureLimits.h"
#include "picture/metafile/Metafiles.h"
#include "platform/Files.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstring>

namespace murivo {

namespace {

// The order here is the order of the dialog's entries. Extensions are written without a dot, as
// QFileInfo::suffix() returns them, and jpeg and jpg are separate rows of one kind because a row
// holds a single extension.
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

// Drops the folders from the name for messages. Errors reported by the system while opening or
// reading show the name in full instead.
QString displayName(const QString& fileName) {
    return QFileInfo(fileName).fileName();
}

// The bytes of a regular file of at most maxFileBytes. Pipes, devices and folders are refused before
// anything is read from them (a pipe without a writer would hold the program forever, /dev/zero never
// ends), and no file is read further than the limit, however large it has grown since it was opened.
QByteArray readWholeFile(const QString& fileName) {
    platform::RegularFile file(QFileInfo(fileName).filesystemFilePath());
    switch (file.kind()) {
    case platform::RegularFile::Kind::RegularFile:
        break;
    case platform::RegularFile::Kind::Missing:
        throw Failure(
            QStringLiteral("Cannot open '%1': %2").arg(fileName, QString::fromLocal8Bit(file.error())));
    case platform::RegularFile::Kind::Folder:
        throw Failure(
            QStringLiteral("Cannot read '%1': it is a folder, not a file").arg(displayName(fileName)));
    case platform::RegularFile::Kind::Pipe:
        throw Failure(
            QStringLiteral("Cannot read '%1': it is a pipe, not a file").arg(displayName(fileName)));
    case platform::RegularFile::Kind::Device:
        throw Failure(
            QStringLiteral("Cannot read '%1': it is a device, not a file").arg(displayName(fileName)));
    }
    const auto tooLarge = [&] {
        return Failure(QStringLiteral("Cannot read '%1': the file is larger than %2 MiB")
                           .arg(displayName(fileName))
                           .arg(maxFileBytes / (qint64(1024) * 1024)));
    };
    // Checked before reserve(), so that an oversized file is refused without memory being set
    // aside for it.
    if (file.size() > maxFileBytes) {
        throw tooLarge();
    }
    constexpr qint64 chunk = qint64(1024) * 1024;
    QByteArray data;
    data.reserve(qsizetype(file.size()) + 1); // one more, to find the end without growing
    for (;;) {
        const qint64 had = data.size();
        // Leaves room for one byte beyond the limit. With exactly 536870912 bytes read, room is 1:
        // a further byte proves the file too large, while a count of 0 proves its end. Without
        // that extra byte, room would be 0 there and the resulting count of 0 would pass for the
        // end of the file.
        const qint64 room = std::min(chunk, maxFileBytes + 1 - had);
        data.resize(qsizetype(had + room));
        const qint64 count = file.read(data.data() + had, room);
        if (count < 0) {
            throw Failure(
                QStringLiteral("Cannot read '%1': %2").arg(fileName, QString::fromLocal8Bit(file.error())));
        }
        // A read may return fewer bytes than asked for, so the unused tail is cut off and the next
        // read continues right after the last byte received.
        data.resize(qsizetype(had + count));
        if (count == 0) {
            return data;
        }
        if (data.size() > maxFileBytes) {
            throw tooLarge();
        }
    }
}

} // namespace

std::span<const PictureFormat> pictureFormats() {
    return formats;
}

std::optional<PictureFormat> formatForFile(const QString& fileName) {
    // The part after the last dot: "a.b.PNG" gives "PNG" and matches png. A name without a dot
    // gives an empty suffix, which matches no row.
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
    // Put in front only after the loop, since it needs all the patterns: "All (*.bmp *.ico
    // ...);;Bitmaps (*.bmp);;...", where ";;" is Qt's separator between filters.
    entries.prepend(QStringLiteral("All (%1)").arg(all.join(QLatin1Char(' '))));
    return entries.join(QStringLiteral(";;"));
}

QImage readWithQt(const QByteArray& data, const char* format, const QString& fileName) {
    // Pictures within Murivo's limits decode into at most 32 bits a pixel.
    static const bool limited = [] {
        // The limit applies to the whole process and is counted in MiB, so it is set once. The
        // factor 4/3 goes from 3 bytes a pixel to 4: a working copy limit of 300 MiB would give
        // 400, plus 64 of headroom.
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
    // Qt returns an invalid size when it cannot tell it before decoding; the check on the decoded
    // image covers that case.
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
    if (std::strcmp(format, "bmp") == 0) {
        // Qt's run-length decoder leaves the pixels the codes skip as the memory held them.
        if (const QImage indexes = runLengthPixels(data, fileName); !indexes.isNull()) {
            // The row copy below is only valid when both images hold one byte a pixel and have the
            // same dimensions.
            if (image.format() != QImage::Format_Indexed8 || image.size() != indexes.size()) {
                throw Failure(
                    QStringLiteral("Cannot read '%1': its run-length picture data is not understood")
                        .arg(displayName(fileName)));
            }
            // Only the indexes are replaced; the colour table Qt read stays with the image. Each
            // row copies width bytes, not the padded row length.
            for (int y = 0; y < image.height(); ++y) {
                std::memcpy(image.scanLine(y), indexes.constScanLine(y), std::size_t(image.width()));
            }
        }
    }
    return image;
}

Picture readPicture(PictureKind kind, const QByteArray& data, const QString& fileName) {
    // There is no default case, so a compiler can warn when a new PictureKind is not handled. The
    // throw after the switch catches values outside the enum.
    switch (kind) {
    case PictureKind::Bitmap:
        // The caller still holds these bytes, so readBitmap has to copy them before it rearranges
        // a 24-bit bitmap in place.
        return Picture(kind, readBitmap(data, fileName));
    case PictureKind::Icon:
        return Picture(kind, readWithQt(data, "ico", fileName));
    case PictureKind::Jpeg:
        return Picture(kind, readJpeg(data, fileName));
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
    QByteArray data = readWholeFile(fileName);
    // Bitmaps skip readPicture so that the bytes can be moved: readBitmap becomes their only
    // holder and can turn a large 24-bit file into the image without a second block of that size.
    if (format->kind == PictureKind::Bitmap) {
        return Picture(format->kind, readBitmap(std::move(data), fileName)); // in the file's bytes
    }
    return readPicture(format->kind, data, fileName);
}

} // namespace murivo
