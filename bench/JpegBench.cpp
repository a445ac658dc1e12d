// A 4000 x 4000 JPEG through Murivo's load path, which decodes it with libjpeg-turbo and judges from the
// decoder's own reports whether the picture is whole, against Qt's reader decoding the same file alone,
// each in a process of its own, alternating; and a PNG of the same picture, whose check runs before Qt's
// decode.
#include "bench/Benchmarks.h"
#include "bench/Surroundings.h"

#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <cstdio>
#include <random>

namespace murivo::bench {

namespace {

constexpr int side = 4000;

// Gradients with noise, as photographs have them, and the hard edges of a drawing's filled shapes.
QImage photograph() {
    QImage image(side, side, QImage::Format_RGB32);
    std::mt19937 random(11);
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const int noise = int(random() % 32);
            const bool shape = ((x / 250) + (y / 250)) % 5 == 0;
            line[x] = shape ? qRgb(200, 40, 30)
                            : qRgb((x * 255 / side + noise) & 0xFF, (y * 255 / side + noise) & 0xFF,
                                   ((x + y) * 127 / side + noise) & 0xFF);
        }
    }
    return image;
}

// The call's own time, as the helper prints it; negative when the run failed.
double callMs(const QStringList& arguments, Context& context, const QString& what) {
    const Measured run = runMeasured(builtProgram(MURIVO_LOAD_PICTURE, arguments), std::chrono::minutes(5));
    if (!run.ok) {
        context.table.problem(QStringLiteral("%1: %2").arg(what, run.problem));
        return -1;
    }
    return run.output.split(' ').value(0).toDouble();
}

} // namespace

void jpegCheck(Context& context) {
    const QTemporaryDir scratch;
    const QImage picture = photograph();
    struct File {
        QString name;
        QString path;
    };
    std::vector<File> files;
    for (const bool progressive : {false, true}) {
        const QString path = scratch.filePath(progressive ? QStringLiteral("progressive.jpg")
                                                          : QStringLiteral("baseline.jpg"));
        QImageWriter writer(path, "jpeg");
        writer.setQuality(90);
        writer.setProgressiveScanWrite(progressive);
        if (writer.write(picture)) {
            files.push_back({progressive ? QStringLiteral("progressive") : QStringLiteral("baseline"), path});
        } else {
            context.table.problem(
                QStringLiteral("jpeg: cannot write %1: %2").arg(path, writer.errorString()));
        }
    }
    // A PNG of the same picture, for what its check costs: the chunks' checksums and one inflate of the
    // compressed rows, to find data that ends before the last row.
    const QString png = scratch.filePath(QStringLiteral("picture.png"));
    if (picture.save(png, "png")) {
        files.push_back({QStringLiteral("PNG"), png});
    }
    for (const File& file : files) {
        const bool isPng = file.path.endsWith(QLatin1String(".png"));
        std::vector<double> mine;
        std::vector<double> qt;
        std::vector<double> ratios;
        for (int round = 0; round < context.options.rounds; ++round) {
            std::fprintf(stderr, "jpeg, %s, round %d of %d\n", qPrintable(file.name), round + 1,
                         context.options.rounds);
            // Alternating which goes first, so that neither always finds the file freshly read.
            double murivo = 0;
            double alone = 0;
            if (round % 2 == 0) {
                murivo = callMs({file.path}, context, QStringLiteral("Murivo's load"));
                alone = callMs({QStringLiteral("--qt"), file.path}, context, QStringLiteral("Qt's decode"));
            } else {
                alone = callMs({QStringLiteral("--qt"), file.path}, context, QStringLiteral("Qt's decode"));
                murivo = callMs({file.path}, context, QStringLiteral("Murivo's load"));
            }
            if (murivo < 0 || alone <= 0) {
                continue;
            }
            mine.push_back(murivo);
            qt.push_back(alone);
            ratios.push_back(murivo / alone);
        }
        if (ratios.empty()) {
            continue;
        }
        const Spread ratio = spreadOf(ratios);
        const QString what =
            isPng ? QStringLiteral("Load a 4000 x 4000 PNG with its check: the load call / Qt's decode alone")
                  : QStringLiteral(
                        "Load a 4000 x 4000 JPEG (%1, quality 90) with its check: the load call / Qt's "
                        "decode alone")
                        .arg(file.name);
        context.table.add(
            {what, spreadText(spreadOf(mine), 0, QStringLiteral(" ms")),
             QStringLiteral("QImageReader::read: ") + spreadText(spreadOf(qt), 0, QStringLiteral(" ms")),
             spreadText(ratio, 2, QStringLiteral("x")), isPng ? QString() : QStringLiteral("<= 1.2x"),
             isPng ? QString() : yesNo(median(ratios) <= 1.2)});
    }
}

} // namespace murivo::bench
