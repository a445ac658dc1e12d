// Windows metafiles, with or without the placeable header: our own player.
// Every input ends in a picture within the limits or a Failure naming the file.
#include "fuzz/FuzzPictures.h"
#include "picture/metafile/Metafiles.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    murivo::fuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = murivo::fuzz::bytesOf(data, size);
    const QString name = QStringLiteral("fuzz.wmf");
    murivo::fuzz::pictureOrFailure(name, [&] { return murivo::readWindowsMetafile(bytes, name); });
    return 0;
}
