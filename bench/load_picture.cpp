// Loads each picture file given through Murivo's load path, as "Load Picture" does, and prints the time
// each load took in milliseconds, one line per file. The benchmark runs it as a process of its own, so
// that its peak memory is the load's.
#include "picture/PictureFormats.h"

#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen"); // fonts for metafile text, no display
    QGuiApplication app(argc, argv);
    for (int i = 1; i < argc; ++i) {
        const auto start = std::chrono::steady_clock::now();
        try {
            const murivo::Picture picture = murivo::loadPicture(QString::fromLocal8Bit(argv[i]));
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            std::printf("%.3f %d %d\n", ms, picture.width(), picture.height());
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s: %s\n", argv[i], error.what());
            return 1;
        }
    }
    return 0;
}
