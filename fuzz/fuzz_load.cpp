// The whole load path by extension: the first byte of the input chooses the file's extension among the
// registered formats, the rest is the file. The format is found from the name as the load command
// finds it, the reader of that kind reads the bytes, and a picture that loads is drawn onto its
// working copy as a run would. Every input ends in a picture within the limits or a Failure naming the file.
#include "fuzz/FuzzPictures.h"
#include "picture/PictureFormats.h"
#include "picture/functions.h"

using namespace murivo;

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    fuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::span<const PictureFormat> formats = pictureFormats();
    const PictureFormat& chosen = formats[data[0] % formats.size()];
    const QString name = QStringLiteral("fuzz.") + QLatin1String(chosen.extension);
    const std::optional<PictureFormat> format = formatForFile(name);
    if (!format || format->kind != chosen.kind) {
        fuzz::finding("the format is not found from its own extension", name);
    }
    const QByteArray bytes = fuzz::bytesOf(data + 1, size - 1);
    std::optional<Picture> picture;
    fuzz::pictureOrFailure(name, [&] {
        picture = readPicture(format->kind, bytes, name);
        return picture->image();
    });
    if (!picture) {
        return 0;
    }
    if (picture->kind() != format->kind) {
        fuzz::finding("the picture is not of the kind its extension names", name);
    }
    // Drawing is quick for the small pictures fuzzing finds; the largest ones would only slow it down.
    if (qint64(picture->width()) * picture->height() <= 4 * 1024 * 1024) {
        try {
            const QImage copy = makeWorkingCopy(*picture);
            if (copy.size() != picture->size() && !(copy.isNull() && picture->image().isNull())) {
                fuzz::finding("the working copy is not as large as the picture");
            }
            if (!copy.isNull() && copy.format() != QImage::Format_RGB888) {
                fuzz::finding("the working copy is not 24 bits a pixel");
            }
        } catch (const Failure& failure) {
            if (!picture->image().isNull()) {
                fuzz::finding("a loaded picture has no working copy", failure.message());
            }
        }
    }
    return 0;
}
