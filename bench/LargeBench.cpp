// A picture of 8000 x 8000 pixels through the main window, as a PNG and as a BMP: loaded, a pixel picked
// (its colour counted), drawn; in a process of its own (bench/big_picture_run.cpp), its peak memory taken
// from outside.
#include "bench/Benchmarks.h"
#include "bench/Surroundings.h"

#include <QImage>
#include <QTemporaryDir>

#include <cstdio>

namespace murivo::bench {

namespace {

// At 3 bytes a pixel a row takes 24000 bytes, so the whole picture is 64 million pixels in 192
// million bytes.
constexpr int side = 8000;

// Gradients, stripes and a single red pixel at (5, 5), the one the run draws.
QImage largePicture() {
    QImage picture(side, side, QImage::Format_RGB888);
    for (int y = 0; y < side; ++y) {
        uchar* line = picture.scanLine(y);
        for (int x = 0; x < 3 * side; ++x) {
            // Here x counts bytes and x / 3 is the pixel's column. The factor y / 500 goes from 0
            // to 15, so the slope changes every 500 rows. The mask clears the lowest bit: every
            // byte is even and at most 254, while the pixel set below has red 255 and blue 1.
            line[x] = uchar((x * 7 + y * 3 + (x / 3) * (y / 500)) & 0xfe); // never the red of (5, 5)
        }
    }
    // This must come after the loop, which writes every byte of every row. The position has to
    // match the two "5" arguments given to the run in large().
    picture.setPixel(5, 5, qRgb(255, 0, 1));
    return picture;
}

// The vectors get one value from each good round. A problem that is not empty drops the format's
// rows from the table, even when earlier rounds gave figures.
struct Figures {
    QString problem;
    std::vector<double> peak, afterRun, ratio;
    double runMs = 0, besidesMs = 0, readMs = 0; // of the last round
};

} // namespace

void large(Context& context) {
    const QTemporaryDir dir;
    const QImage picture = largePicture();
    const double pixels = double(side) * double(side);
    for (const char* format : {"png", "bmp"}) {
        const QString file = dir.filePath(QStringLiteral("large.") + QLatin1String(format));
        if (!picture.save(file, format)) {
            context.table.problem(QStringLiteral("large picture: cannot write %1").arg(file));
            continue;
        }
        Figures figures;
        for (int r = 0; r < context.options.rounds; ++r) {
            std::fprintf(stderr, "large picture, %s, round %d of %d\n", format, r + 1,
                         context.options.rounds);
            const Measured run = runMeasured(
                builtProgram(MURIVO_BIG_PICTURE_RUN, {file, QStringLiteral("5"), QStringLiteral("5")}),
                std::chrono::milliseconds(120000));
            const QList<QByteArray> words = run.output.trimmed().split(' ');
            // The size is tested before words[6] is read, so short output ends here as a problem
            // and is never indexed past its end.
            if (!run.ok || words.size() != 7 || words[6] != "1") {
                figures.problem =
                    run.ok ? QStringLiteral("unexpected output: ") + QString::fromLatin1(run.output)
                           : run.problem;
                break;
            }
            // Memory is divided by the pixel count: the limit of 5 bytes a pixel is 320 million
            // bytes here, about 305 MiB.
            figures.peak.push_back(run.peakMiB * 1024 * 1024 / pixels);
            figures.afterRun.push_back(words[2].toDouble() * 1024 / pixels);
            figures.runMs = words[3].toDouble();
            figures.besidesMs = words[4].toDouble();
            figures.readMs = words[5].toDouble();
            // The time besides the rows is taken off first, so only the work on the rows is
            // compared with reading. A run of 50 ms with 10 ms besides and 25 ms of reading gives
            // 1.6.
            figures.ratio.push_back((figures.runMs - figures.besidesMs) / figures.readMs);
            std::fprintf(
                stderr,
                "  peak %.2f bytes a pixel, after the run %.2f; run %.1f ms, besides its rows %.1f ms, "
                "reading %.1f ms\n",
                figures.peak.back(), figures.afterRun.back(), figures.runMs, figures.besidesMs,
                figures.readMs);
        }
        const QString name = QString::fromLatin1(format).toUpper();
        if (!figures.problem.isEmpty()) {
            context.table.problem(QStringLiteral("large picture, %1: %2").arg(name, figures.problem));
            continue;
        }
        const Spread peak = spreadOf(figures.peak);
        context.table.add(
            {QStringLiteral("Large picture, 8000 x 8000 %1 loaded, a pixel picked, drawn through "
                            "the main window: peak memory of the process (bytes a pixel)")
                 .arg(name),
             spreadText(peak, 2),
             QStringLiteral("after the run: %1").arg(spreadText(spreadOf(figures.afterRun), 2)),
             {},
             QStringLiteral("<= 5"),
             yesNo(peak.median <= 5)});
        // Only the PNG pass adds this row. Its ratio is spread over all rounds but its
        // milliseconds are the last round's, so dividing the times shown need not give the ratio
        // shown.
        if (QLatin1String(format) == QLatin1String("png")) {
            const Spread ratio = spreadOf(figures.ratio);
            context.table.add(
                {QStringLiteral(
                     "Large picture, 8000 x 8000: the main window's run over its rows (the colour in "
                     "one pixel, picked) against reading every byte once"),
                 QStringLiteral("%1 ms (last round: the run %2 ms less %3 ms besides its rows)")
                     .arg(number(figures.runMs - figures.besidesMs, 1), number(figures.runMs, 1),
                          number(figures.besidesMs, 1)),
                 QStringLiteral("reading every byte: %1 ms").arg(number(figures.readMs, 1)),
                 spreadText(ratio, 2, QStringLiteral("x")), QStringLiteral("< 2"), yesNo(ratio.median < 2)});
        }
    }
}

} // namespace murivo::bench
