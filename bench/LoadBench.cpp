// Loading large pictures: a 4000 x 4000 picture of every format through Murivo's load path, in a process
// of its own, against ImageMagick's convert of the same file to BMP, and the metafile players' time
// against their number of records.
#include "bench/Benchmarks.h"
#include "bench/Surroundings.h"
#include "tests/support/MetafileWriter.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <map>
#include <random>

namespace murivo::bench {

namespace {

// The edge of the pictures and of the metafiles' window alike. The table's names spell out 4000 x
// 4000, so they have to change along with it.
constexpr int side = 4000;

// A picture with what photographs and drawings have: smooth gradients, noise, hard edges.
QImage photoLike() {
    QImage image(side, side, QImage::Format_RGB888);
    // A fixed seed, so the noise is the same in each run of the benchmark and the files stay
    // comparable between runs.
    std::mt19937 random(5);
    for (int y = 0; y < side; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < side; ++x) {
            const unsigned noise = random() % 24;
            // Gradient plus noise can pass 255 and wraps around: at x = 3999 the gradient is 254,
            // and a noise of 23 gives 277, stored as 21. This adds hard jumps near the right edge.
            line[3 * x] = uchar((x * 255 / side + noise) & 0xFF);
            line[3 * x + 1] = uchar((y * 255 / side + noise) & 0xFF);
            // x + y reaches 7998, so the factor is 127 here: 7998 * 127 / 4000 = 253, about the
            // same range as the other two channels.
            line[3 * x + 2] = uchar(((x + y) * 127 / side + noise) & 0xFF);
        }
    }
    QPainter painter(&image);
    // Rectangles of 20 to 219 pixels a side. Their corner can be anywhere up to 3999, so those
    // near the right or bottom edge are cut off there.
    for (int i = 0; i < 400; ++i) {
        painter.fillRect(int(random() % side), int(random() % side), 20 + int(random() % 200),
                         20 + int(random() % 200), QColor::fromRgb(random() & 0xFFFFFF));
    }
    return image;
}

// Shapes as drawings have them: each group of records makes a brush and a pen, draws a rectangle, an
// ellipse, a line, a polygon (4 to 40 pixels across) and, with text, a word with them, and deletes them.
// records counts every record of the file, its header and end included.
QByteArray windowsMetafile(int records, bool text) {
    test::WmfWriter wmf;
    wmf.setWindowOrg(0, 0).setWindowExt(side, side);
    std::mt19937 random(3);
    const int body = records - 1; // and the end
    while (wmf.recordCount() + 12 <= body) {
        // Keeps the shapes within the window: x is at most 3799 and w at most 40, so nothing goes
        // beyond 3839.
        const int x = int(random() % (side - 200));
        const int y = int(random() % (side - 200));
        const int w = 4 + int(random() % 37);
        // A new WMF object takes the lowest free slot, so the brush lands in slot 0 and the pen in
        // slot 1, which is what the two selectObject calls count on.
        wmf.createBrush(0, random() & 0xFFFFFF).selectObject(0);
        wmf.createPen(0, 1 + int(random() % 3), random() & 0xFFFFFF).selectObject(1);
        wmf.rectangle(x, y, x + w, y + w / 2).ellipse(x, y + w / 2, x + w, y + w);
        wmf.moveTo(x, y).lineTo(x + w, y + w);
        wmf.polygon({{x, y}, {x + w, y + 5}, {x + w / 2, y + w}, {x + 3, y + w / 3}});
        if (text) {
            wmf.textOut(x, y, "Murivo");
        } else {
            // Takes the place of the text record, so that a group has the same number of records
            // with text and without.
            wmf.setBkMode(1);
        }
        // Frees both slots for the next group. Without this its brush and pen would land in higher
        // slots, and it would select the old ones again.
        wmf.deleteObject(0).deleteObject(1);
    }
    // Fills up with records that draw nothing until the exact number is reached, since the table's
    // names and the cost per record rely on it.
    while (wmf.recordCount() < body) {
        wmf.setBkMode(1);
    }
    // The placeable header carries the bounding box, which a bare WMF lacks, so a reader can tell
    // the picture's size.
    return wmf.finishPlaceable(QRect(0, 0, side, side), 96);
}

// The EMF counterpart of windowsMetafile, with the same groups of twelve. The records are counted
// by hand here, so a record added to or taken from the group must change the 12 in the loop's
// condition and in add.
QByteArray enhancedMetafile(int records, bool text) {
    test::EmfWriter emf(QSize(side, side));
    std::mt19937 random(3);
    int count = 0;
    const auto add = [&](int n) { count += n; };
    const int body = records - 2; // and the header and the end
    while (count + 12 <= body) {
        const int x = int(random() % (side - 200));
        const int y = int(random() % (side - 200));
        const int w = 4 + int(random() % 37);
        // Handles are named outright in EMF, and index 0 is reserved for the metafile itself,
        // hence 1 for the brush and 2 for the pen.
        emf.createBrush(1, 0, random() & 0xFFFFFF).selectObject(1);
        emf.createPen(2, 0, 1 + int(random() % 3), random() & 0xFFFFFF).selectObject(2);
        emf.rectangle(x, y, x + w, y + w / 2).ellipse(x, y + w / 2, x + w, y + w);
        emf.moveTo(x, y).lineTo(x + w, y + w);
        emf.polygon16({{x, y}, {x + w, y + 5}, {x + w / 2, y + w}, {x + 3, y + w / 3}});
        if (text) {
            emf.extTextOutW(QPoint(x, y), QStringLiteral("Murivo"));
        } else {
            emf.setBkMode(1);
        }
        emf.deleteObject(1).deleteObject(2);
        add(12);
    }
    // For 10,000 records body is 9,998: 833 groups make 9,996, and two fillers make up the rest.
    for (; count < body; ++count) {
        emf.setBkMode(1);
    }
    return emf.finish();
}

// True only if the file opened and took all the bytes. The file is closed on return, so another
// process can read it right after.
bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// One load: the process from exec to exit, its peak memory, and for Murivo the load call alone.
struct Load {
    // loadByMurivo and convertToBmp fill this struct by position, so the order of the fields must
    // not change without them.
    bool ok = false;
    double ms = 0;
    double peakMiB = 0;
    double callMs = 0;
    QString problem;
};

// Ten minutes for one process, not for a round.
constexpr std::chrono::milliseconds patience{600000};

Load loadByMurivo(const QString& file) {
    const Measured run = runMeasured(builtProgram(MURIVO_LOAD_PICTURE, {file}), patience);
    // The first word the program prints is the time of its load call in milliseconds; anything
    // that is not a number becomes 0.
    return {run.ok, run.ms, run.peakMiB, run.output.split(' ').value(0).toDouble(), run.problem};
}

Load convertToBmp(const QString& file, const QString& scratch) {
    const QString out = scratch + QStringLiteral("/converted.bmp");
    // [0] picks the file's first image only, and the BMP3 prefix sets the format whatever the
    // name's ending says.
    const Measured run = runMeasured(
        imageMagickConvert({file + QStringLiteral("[0]"), QStringLiteral("BMP3:") + out}), patience);
    // Removed after each run, so the next one writes a new file instead of replacing an old one.
    QFile::remove(out);
    return {run.ok, run.ms, run.peakMiB, 0, run.problem};
}

// peer can also change during the rounds: when convert fails on the file it is cleared, and noPeer
// then fills the peer's cell in the table.
struct Format {
    QString name; // as the table says it
    QString file;
    bool peer = true; // ImageMagick reads it here
    QString noPeer;   // why not
};

// A successful load adds one entry to each vector; call stays empty for convert, which has no load
// time of its own to tell.
struct Taken {
    std::vector<double> ms, peak, call;
};

} // namespace

void loading(Context& context) {
    // Its destructor deletes the directory with all the pictures, so it has to live until the last
    // load has been measured.
    const QTemporaryDir scratch;
    const QString dir = scratch.path();
    std::fprintf(stderr, "loading: writing the pictures\n");
    std::vector<Format> formats;
    {
        // The block ends this picture's life before the measuring starts; its pixels alone take
        // 4000 * 4000 * 3 = 48,000,000 bytes.
        const QImage picture = photoLike();
        for (const char* kind : {"bmp", "png", "jpg"}) {
            const QString file = dir + QStringLiteral("/picture.") + QLatin1String(kind);
            // With no format given Qt goes by the file's ending. A kind that cannot be saved is
            // left out of the list and gets no rows.
            if (picture.save(file, nullptr, 90)) {
                formats.push_back({QStringLiteral("4000 x 4000 ") + QLatin1String(kind).toString().toUpper(),
                                   file,
                                   true,
                                   {}});
            }
        }
        // Qt writes no GIF: ImageMagick makes it from the PNG (its 256 colours chosen by it).
        Process gif(
            imageMagickConvert({dir + QStringLiteral("/picture.png"), dir + QStringLiteral("/picture.gif")}));
        // Waited for before going on, because the file must be complete before the rounds load it.
        if (gif.wait(std::chrono::milliseconds(600000)).normal) {
            formats.push_back(
                {QStringLiteral("4000 x 4000 GIF"), dir + QStringLiteral("/picture.gif"), true, {}});
        } else {
            context.table.problem(QStringLiteral("loading: no GIF: ") +
                                  (gif.started() ? QString() : gif.error()));
        }
        // An icon is at most 256 x 256 pixels.
        const QImage icon = picture.scaled(256, 256).convertToFormat(QImage::Format_ARGB32);
        if (icon.save(dir + QStringLiteral("/picture.ico"), "ICO")) {
            formats.push_back({QStringLiteral("256 x 256 ICO (an icon's largest)"),
                               dir + QStringLiteral("/picture.ico"),
                               true,
                               {}});
        }
    }
    // Side by side without text: ImageMagick's WMF reader takes about 24 ms for each word it draws.
    const QString wmf = dir + QStringLiteral("/shapes.wmf");
    const QString emf = dir + QStringLiteral("/shapes.emf");
    write(wmf, windowsMetafile(100000, false));
    write(emf, enhancedMetafile(100000, false));
    formats.push_back({QStringLiteral("4000 x 4000 WMF, 100,000 records of shapes"), wmf, true, {}});
    formats.push_back({QStringLiteral("4000 x 4000 EMF, 100,000 records of shapes"), emf, false,
                       QStringLiteral("none: ImageMagick reads EMF only on Windows")});
    std::map<int, QString> wmfFiles;
    std::map<int, QString> emfFiles;
    for (const int records : {10000, 100000, 1000000}) {
        wmfFiles[records] = dir + QStringLiteral("/records%1.wmf").arg(records);
        emfFiles[records] = dir + QStringLiteral("/records%1.emf").arg(records);
        // With text, unlike the shapes above: these files go to Murivo alone, so the peer's slow
        // words do not matter.
        write(wmfFiles[records], windowsMetafile(records, true));
        write(emfFiles[records], enhancedMetafile(records, true));
    }

    const int rounds = context.options.rounds;
    // Both run parallel to formats: index f means the same format in all three.
    std::vector<Taken> mine(formats.size());
    std::vector<Taken> theirs(formats.size());
    for (int r = 0; r < rounds; ++r) {
        std::fprintf(stderr, "loading, round %d of %d\n", r + 1, rounds);
        for (std::size_t f = 0; f < formats.size(); ++f) {
            const Load murivo = loadByMurivo(formats[f].file);
            if (!murivo.ok) {
                context.table.problem(QStringLiteral("loading %1: %2").arg(formats[f].name, murivo.problem));
                // Leaves out convert as well, so that entry i of mine and of theirs come from the
                // same round.
                continue;
            }
            mine[f].ms.push_back(murivo.ms);
            mine[f].peak.push_back(murivo.peakMiB);
            mine[f].call.push_back(murivo.callMs);
            std::fprintf(stderr, "  %-30s murivo  %7.1f ms (load %7.1f ms), %6.1f MiB\n",
                         qPrintable(formats[f].name), murivo.ms, murivo.callMs, murivo.peakMiB);
            if (!formats[f].peer) {
                continue;
            }
            const Load convert = convertToBmp(formats[f].file, dir);
            if (!convert.ok) {
                // One failure ends the comparison for this format: later rounds skip convert, and
                // the table gives the reason instead of figures.
                formats[f].peer = false;
                formats[f].noPeer = QStringLiteral("convert failed: ") + convert.problem;
                continue;
            }
            theirs[f].ms.push_back(convert.ms);
            theirs[f].peak.push_back(convert.peakMiB);
            std::fprintf(stderr, "  %-30s convert %7.1f ms, %6.1f MiB\n", qPrintable(formats[f].name),
                         convert.ms, convert.peakMiB);
        }
    }
    // Divides round by round and then takes the spread, so that a slow spell that hits both loads
    // of a round largely cancels out.
    const auto ratios = [](const std::vector<double>& a, const std::vector<double>& b) {
        std::vector<double> each;
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
            each.push_back(a[i] / b[i]);
        }
        return spreadOf(each);
    };
    for (std::size_t f = 0; f < formats.size(); ++f) {
        const Format& format = formats[f];
        // No load succeeded, and each failure has already been reported as a problem.
        if (mine[f].ms.empty()) {
            continue;
        }
        const bool peer = format.peer && theirs[f].ms.size() == mine[f].ms.size();
        context.table.add(
            {QStringLiteral("Load %1: process, exec to exit").arg(format.name),
             spreadText(spreadOf(mine[f].ms), 0, QStringLiteral(" ms")) +
                 QStringLiteral("; the load itself ") + number(median(mine[f].call), 0) +
                 QStringLiteral(" ms"),
             peer ? QStringLiteral("convert to BMP: ") +
                        spreadText(spreadOf(theirs[f].ms), 0, QStringLiteral(" ms"))
                  : format.noPeer,
             peer ? spreadText(ratios(mine[f].ms, theirs[f].ms), 2, QStringLiteral("x")) : QString(),
             {},
             {}});
        context.table.add(
            {QStringLiteral("Load %1: peak memory of the process").arg(format.name),
             spreadText(spreadOf(mine[f].peak), 1, QStringLiteral(" MiB")),
             peer ? QStringLiteral("convert to BMP: ") +
                        spreadText(spreadOf(theirs[f].peak), 1, QStringLiteral(" MiB"))
                  : format.noPeer,
             peer ? spreadText(ratios(mine[f].peak, theirs[f].peak), 2, QStringLiteral("x")) : QString(),
             {},
             {}});
    }

    // Linear in the records: what each record adds from 10,000 to 100,000 and from 100,000 to 1,000,000.
    const auto linearity = [&](const QString& player, std::map<int, QString>& files) {
        // Times of the load call alone: starting the process costs the same at any number of
        // records and says nothing about the player.
        std::map<int, std::vector<double>> ms;
        for (int r = 0; r < rounds; ++r) {
            std::fprintf(stderr, "loading, %s by records, round %d of %d\n", qPrintable(player), r + 1,
                         rounds);
            for (const auto& [records, file] : files) {
                const Load load = loadByMurivo(file);
                if (load.ok) {
                    ms[records].push_back(load.callMs);
                }
            }
        }
        const double t10k = median(ms[10000]);
        const double t100k = median(ms[100000]);
        const double t1m = median(ms[1000000]);
        // The difference drops the load's fixed cost. 90,000 records lie between, and ms / 90,000
        // * 1000 is ms / 90: 20 ms and 110 ms give 1 us per record.
        const double early = (t100k - t10k) / 90.0; // us per record
        // 900,000 records lie between: 110 ms and 1,010 ms give 1 us again, and a ratio of 1.0x. A
        // player whose cost per record grows with the file gives more than 1.
        const double late = (t1m - t100k) / 900.0;
        // early is the divisor below. If noise puts the median at 100k no higher than the one at
        // 10k, the ratio's cell stays empty and the target counts as missed.
        const bool ok = ms[10000].size() == std::size_t(rounds) && ms[1000000].size() == std::size_t(rounds);
        context.table.add(
            {QStringLiteral("%1 player, shapes and text: the load at 10k / 100k / 1M records").arg(player),
             QStringLiteral("%1 / %2 / %3 ms").arg(number(t10k, 0), number(t100k, 0), number(t1m, 0)),
             QStringLiteral("each record from 100k to 1M: %1 us; from 10k to 100k: %2 us")
                 .arg(number(late, 2), number(early, 2)),
             ok && early > 0 ? number(late / early, 2) + QStringLiteral("x") : QString(),
             QStringLiteral("<= 1.5x"), yesNo(ok && early > 0 && late / early <= 1.5)});
    };
    linearity(QStringLiteral("WMF"), wmfFiles);
    linearity(QStringLiteral("EMF"), emfFiles);
}

} // namespace murivo::bench
