// Loads each picture file given through Murivo's load path, as "Load Picture" does, and prints the time
// each load took in milliseconds, one line per file. The benchmark runs it as a process of its own, so
// that its peak memory is the load's. With --qt first, each file is decoded by Qt's reader alone instead
// (QImageReader, the format from the file's content), for the decode that Murivo's load is compared with.
#include "picture/PictureFormats.h"

#include <QGuiApplication>
#include <QImageReader>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen"); // fonts for metafile text, no display
    QGuiApplication app(argc, argv);
    const bool qtAlone = argc > 1 && std::strcmp(argv[1], "--qt") == 0;
    for (int i = qtAlone ? 2 : 1; i < argc; ++i) {
        const auto start = std::chrono::steady_clock::now();
        QSize size;
        if (qtAlone) {
            QImageReader reader(QString::fromLocal8Bit(argv[i]));
            reader.setAutoTransform(false);
            const QImage image = reader.read();
            if (image.isNull()) {
                std::fprintf(stderr, "%s: %s\n", argv[i], qPrintable(reader.errorString()));
                return 1;
            }
            size = image.size();
        } else {
            try {
                size = murivo::loadPicture(QString::fromLocal8Bit(argv[i])).size();
            } catch (const std::exception& error) {
                std::fprintf(stderr, "%s: %s\n", argv[i], error.what());
                return 1;
            }
        }
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf("%.3f %d %d\n", ms, size.width(), size.height());
    }
    return 0;
}
