// The run's scan: a large picture without the colour, the notifier and the pump doing nothing.
#include "bench/Benchmarks.h"
#include "bench/Seams.h"
#include "engine/DrawingRun.h"

#include <cstdio>
#include <cstring>
#include <random>

namespace murivo::bench {

namespace {

// Fills the picture from a fixed seed, so that every run of the benchmark scans the same pixels.
QImage noisePicture(int width, int height, QRgb without) {
    QImage picture(width, height, QImage::Format_RGB888);
    std::mt19937_64 random(7);
    for (int y = 0; y < height; ++y) {
        uchar* line = picture.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const std::uint64_t value = random();
            uchar* p = line + 3 * x;
            p[0] = uchar(value);
            p[1] = uchar(value >> 8);
            p[2] = uchar(value >> 16);
            if (qRgb(p[0], p[1], p[2]) == without) {
                // Flipping the lowest bit of green is enough to miss the colour: 255,0,0 becomes
                // 255,1,0.
                p[1] ^= 1;
            }
        }
    }
    return picture;
}

// Times whole runs over the picture and returns the median per pixel; 16 ms for 16 million pixels
// is 1 ns. clicked is only ever set, never cleared, so one flag can gather several calls.
double scanNanosecondsPerPixel(const QImage& picture, int repeats, bool& clicked) {
    const FixedFields fields(picture, redIndex, 0, 0);
    ZeroDelay delay;
    NullPump pump;
    NullNotifier notifier;
    CountingPointer pointer;
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        // A fresh state for each repeat, so that none continues from where the last one ended.
        RunState state;
        const Clock::time_point start = Clock::now();
        drawPicture(RunKind::Start, state, fields, RunSeam{pointer, delay, pump, notifier});
        times.push_back(seconds(Clock::now() - start));
    }
    clicked = clicked || pointer.calls() != 0;
    return median(times) * 1e9 / (double(picture.width()) * double(picture.height()));
}

// The yardstick for the scan: the time it takes merely to load each byte of the picture once.
double readNanosecondsPerPixel(const QImage& picture, int repeats) {
    std::vector<double> times;
    // Writing the result to a volatile keeps the compiler from dropping the loops as unused work.
    volatile std::uint64_t sink = 0;
    for (int i = 0; i < repeats; ++i) {
        const Clock::time_point start = Clock::now();
        std::uint64_t sum = 0;
        for (int y = 0; y < picture.height(); ++y) {
            const uchar* line = picture.constScanLine(y);
            const std::size_t bytes = std::size_t(picture.width()) * 3;
            std::size_t j = 0;
            // Eight bytes at a time, then the rest singly: a row of 10 pixels has 30 bytes, read
            // as 3 words and 6 bytes.
            for (; j + 8 <= bytes; j += 8) {
                std::uint64_t word;
                // memcpy makes the load valid at any alignment.
                std::memcpy(&word, line + j, 8);
                sum ^= word;
            }
            for (; j < bytes; ++j) {
                sum ^= line[j];
            }
        }
        sink = sink + sum;
        times.push_back(seconds(Clock::now() - start));
    }
    return median(times) * 1e9 / (double(picture.width()) * double(picture.height()));
}

} // namespace

void scan(Context& context) {
    std::fprintf(stderr, "scan of 4000 x 4000 pixels\n");
    constexpr int side = 4000;
    constexpr int repeats = 7;
    bool clicked = false;
    const QImage noise = noisePicture(side, side, red);
    const double noiseTime = scanNanosecondsPerPixel(noise, repeats, clicked);
    const double read = readNanosecondsPerPixel(noise, repeats);
    QImage white(side, side, QImage::Format_RGB888);
    white.fill(Qt::white); // every pixel shares red's first byte
    const double whiteTime = scanNanosecondsPerPixel(white, repeats, clicked);
    const QString reading = QStringLiteral("reading every byte: %1").arg(number(read, 3));
    // Both scans are done before either line is added, so a pointer call in one of them turns both
    // verdicts to no. Otherwise the ratio decides: 0.3 ns against 0.2 ns for reading is 1.50x and
    // passes.
    context.table.add({QStringLiteral("Scan 4000 x 4000, noise without the colour (ns/pixel)"),
                       number(noiseTime, 3), reading, number(noiseTime / read, 2) + QStringLiteral("x"),
                       QStringLiteral("< 2"), yesNo(noiseTime / read < 2 && !clicked)});
    context.table.add({QStringLiteral("Scan 4000 x 4000, white, colour pure red (ns/pixel)"),
                       number(whiteTime, 3), reading, number(whiteTime / read, 2) + QStringLiteral("x"),
                       QStringLiteral("< 2"), yesNo(whiteTime / read < 2 && !clicked)});
}

} // namespace murivo::bench
