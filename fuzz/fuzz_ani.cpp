// Animated cursors (RIFF 'ACON' with 'anih', 'LIST fram' and 'seq '): our own reader, then Qt's icon reader
// for the frame. Every input ends in a picture within the limits or a Failure naming the file.
#include "fuzz/FuzzPictures.h"
#include "picture/PictureReaders.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    murivo::fuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = murivo::fuzz::bytesOf(data, size);
    const QString name = QStringLiteral("fuzz.ani");
    murivo::fuzz::pictureOrFailure(name, [&] { return murivo::readAnimatedCursor(bytes, name); });
    return 0;
}
