// Files from the tools people use, loaded through Murivo's load path (loadPicture, then the working copy
// a run draws from) beside Qt's own reader of the same format:
//  - a corpus made here by the tools themselves (tests/tools/make_picture_corpus.sh: ImageMagick, cjpeg,
//    jpegtran, gifsicle, icotool), with the shapes other writers leave them in made from those files
//    (JPEG without its end marker, with zeros after its last scan or stray bytes between its segments,
//    motion-JPEG frames without their Huffman tables; GIF without its trailer or its last block's end):
//    every one loads, with the pixels Qt's reader gives for the file its tool wrote, but for the short
//    list of deliberate refusals below;
//  - each tool-made file cut inside its picture data at several points: every one is refused;
//  - the pictures Debian's gdk-pixbuf tests ship: its good ones load as Qt reads them, and its bad ones
//    either are refused or load with Qt's pixels.
// MURIVO_PICTURE_CORPUS=full makes the larger corpus (about 6,000 files) instead of the suite's own;
// MURIVO_PICTURE_CORPUS_EXTRA=folder:folder adds every picture in those folders (Debian's sample images,
// say), which must load wherever Qt's reader reads them without a complaint.
#include "failure/Failure.h"
#include "picture/PictureFormats.h"
#include "picture/functions.h"

#include <QBuffer>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <functional>
#include <map>
#include <optional>
#include <vector>

using namespace murivo;

namespace {

// Files Qt's reader reads whole that Murivo refuses on purpose, and why.
struct DeliberateRefusal {
    const char* files; // a pattern matching the file's path
    const char* says;  // what the refusal says
    const char* why;
};
const std::vector<DeliberateRefusal> deliberateRefusals{
    {R"(scans-(dc-only|ac-1-5-only|no-final-refinement).*no-end-marker\.jpg$)",
     "its JPEG scans end before the picture is whole",
     "scans that leave coefficients uncoded on purpose, without the end marker after them: the file cannot "
     "be told from one cut before its last scans (with the marker, such files load)"},
    {R"(arithmetic.*\.no-end-marker\.jpg$)", "arithmetic-coded JPEG scan runs to the end of the file",
     "an arithmetic decoder reads zeros past the end of a whole scan's coded data, so without an end "
     "marker a scan that runs to the end of the file cannot be told from one that was cut"},
};

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// What Qt's reader of the format makes of the bytes, as Murivo asks it (no rotation, the format from the
// name), drawn on white as a working copy is; nothing when it fails. Its complaints are collected.
QStringList qtComplaints;
std::optional<QImage> readByQt(const QByteArray& bytes, const QString& name) {
    const std::optional<PictureFormat> format = formatForFile(name);
    if (!format) {
        return std::nullopt;
    }
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray suffix = QFileInfo(name).suffix().toLower().toLatin1();
    QImageReader reader(&buffer, suffix == "jpg" ? QByteArray("jpeg") : suffix);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(false);
    QImage image;
    if (!reader.read(&image)) {
        return std::nullopt;
    }
    try {
        return makeWorkingCopy(Picture(format->kind, image));
    } catch (const Failure&) {
        return std::nullopt; // beyond Murivo's limits
    }
}

// Murivo's load path: the working copy, or what the refusal says.
struct Loaded {
    QImage copy;
    QString refusal;
    bool ok() const { return refusal.isEmpty(); }
};
Loaded loadByMurivo(const QString& path) {
    try {
        return {makeWorkingCopy(loadPicture(path)), {}};
    } catch (const Failure& failure) {
        return {{}, failure.message()};
    }
}
Loaded readByMurivo(const QByteArray& bytes, const QString& name) {
    try {
        return {makeWorkingCopy(readPicture(formatForFile(name)->kind, bytes, name)), {}};
    } catch (const Failure& failure) {
        return {{}, failure.message()};
    }
}

quint32 le32At(const QByteArray& b, qint64 at) {
    return at + 4 <= b.size() ? qFromLittleEndian<quint32>(b.constData() + at) : 0;
}
quint16 le16At(const QByteArray& b, qint64 at) {
    return at + 2 <= b.size() ? qFromLittleEndian<quint16>(b.constData() + at) : 0;
}
quint16 be16At(const QByteArray& b, qint64 at) {
    return at + 2 <= b.size() ? qFromBigEndian<quint16>(b.constData() + at) : 0;
}

// The JPEG's marker segments before its first scan's coded data: (offset, marker) of each.
std::vector<std::pair<qint64, quint8>> jpegSegments(const QByteArray& b) {
    std::vector<std::pair<qint64, quint8>> segments;
    qint64 at = 2;
    while (at + 4 <= b.size() && quint8(b[at]) == 0xFF) {
        const quint8 marker = quint8(b[at + 1]);
        segments.emplace_back(at, marker);
        if (marker == 0xDA) {
            break;
        }
        at += 2 + be16At(b, at + 2);
    }
    return segments;
}

// Where a file's picture data lies, [begin, end), and for multi-scan JPEG files where each later scan
// starts: the points a file is cut at lie inside it.
std::vector<qint64> cutPoints(const QByteArray& b, const QString& suffix) {
    qint64 begin = 0;
    qint64 end = 0;
    std::vector<qint64> points;
    if (suffix == "bmp") {
        begin = le32At(b, 10);
        const quint32 header = le32At(b, 14);
        const bool os2 = header == 12;
        const qint64 width = os2 ? le16At(b, 18) : qint32(le32At(b, 18));
        const qint64 height = os2 ? le16At(b, 20) : std::abs(qint32(le32At(b, 22)));
        const int bits = os2 ? le16At(b, 24) : le16At(b, 28);
        const quint32 compression = os2 ? 0 : le32At(b, 30);
        end = compression == 1 || compression == 2 ? b.size() - 2 // before the end-of-bitmap code
                                                   : begin + (width * bits + 31) / 32 * 4 * height;
    } else if (suffix == "jpg") {
        const auto segments = jpegSegments(b);
        if (segments.empty() || segments.back().second != 0xDA) {
            return {};
        }
        begin = segments.back().first + 2 + be16At(b, segments.back().first + 2);
        end = b.lastIndexOf("\xff\xd9");
        for (qint64 at = b.indexOf("\xff\xda", begin); at > 0 && at < end;
             at = b.indexOf("\xff\xda", at + 2)) {
            points.push_back(at); // cut just before a later scan
        }
    } else if (suffix == "gif") {
        qint64 at = 13 + ((quint8(b[10]) & 0x80) != 0 ? 3 * (2 << (quint8(b[10]) & 7)) : 0);
        while (at < b.size() && b[at] == '!') { // extensions
            at += 2;
            while (at < b.size() && b[at] != 0) {
                at += 1 + quint8(b[at]);
            }
            ++at;
        }
        if (at + 10 >= b.size() || b[at] != ',') {
            return {};
        }
        at += 10 + ((quint8(b[at + 9]) & 0x80) != 0 ? 3 * (2 << (quint8(b[at + 9]) & 7)) : 0);
        begin = at + 1;
        at = begin;
        while (at < b.size() && b[at] != 0) {
            at += 1 + quint8(b[at]);
        }
        end = at - 3; // the last codes: the end code and the last pixels' may fit in as little
    } else if (suffix == "png") {
        begin = b.indexOf("IDAT") + 4;
        end = b.lastIndexOf("IEND") - 8;
    } else if (suffix == "ico") {
        begin = le32At(b, 18);
        end = begin + le32At(b, 14);
    }
    if (end - begin >= 3 && end <= b.size()) {
        for (const int tenths : {1, 5, 9}) {
            points.push_back(begin + (end - begin) * tenths / 10);
        }
    }
    return points;
}

// The shapes other writers leave a tool's file in, which decoders read whole: name and bytes.
std::vector<std::pair<QString, QByteArray>> otherShapes(const QByteArray& b, const QString& suffix,
                                                        const QString& base) {
    std::vector<std::pair<QString, QByteArray>> shapes;
    if (suffix == "jpg" && b.endsWith("\xff\xd9")) {
        const QByteArray noEnd = b.left(b.size() - 2);
        shapes.emplace_back(base + ".no-end-marker.jpg", noEnd);
        shapes.emplace_back(base + ".zeros-after-last-scan.jpg", noEnd + QByteArray(64, '\0') + "\xff\xd9");
        shapes.emplace_back(base + ".zeros-after-last-scan-no-end-marker.jpg", noEnd + QByteArray(64, '\0'));
        const auto segments = jpegSegments(b);
        if (segments.size() >= 2) { // two stray bytes before the second segment
            const qint64 at = segments[1].first;
            shapes.emplace_back(base + ".stray-bytes.jpg",
                                b.left(at) + QByteArray("\x00\x7f", 2) + b.mid(at));
        }
        if (base.contains(QLatin1String("std-tables"))) { // as motion-JPEG frames: no Huffman tables
            QByteArray frame = b;
            for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
                if (it->second == 0xC4) {
                    frame.remove(it->first, 2 + be16At(b, it->first + 2));
                }
            }
            shapes.emplace_back(base + ".no-huffman-tables.jpg", frame);
        }
    } else if (suffix == "gif" && b.endsWith(QByteArray("\x00\x3b", 2))) {
        shapes.emplace_back(base + ".no-trailer.gif", b.left(b.size() - 1));
        shapes.emplace_back(base + ".no-block-end-nor-trailer.gif", b.left(b.size() - 2));
    }
    return shapes;
}

// Qt's complaints that say it did not read the file whole (its JPEG reader passes on libjpeg's).
bool qtComplainedOfDamage() {
    for (const QString& complaint : qtComplaints) {
        if ((complaint.contains(QLatin1String("Corrupt JPEG data")) &&
             !complaint.contains(QLatin1String("extraneous bytes"))) ||
            complaint.contains(QLatin1String("Premature end")) ||
            complaint.contains(QLatin1String("libpng"))) {
            return true;
        }
    }
    return false;
}

const QStringList pictureSuffixes{"bmp", "gif", "png", "jpg", "jpeg", "ico"};

QStringList picturesUnder(const QString& folder, bool recursive = true) {
    QStringList files;
    QDirIterator it(folder, QDir::Files,
                    recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        const QString path = it.next();
        if (pictureSuffixes.contains(QFileInfo(path).suffix().toLower())) {
            files << path;
        }
    }
    files.sort();
    return files;
}

} // namespace

class TestPictureCorpus : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyWholeFileLoadsAsQtReadsIt();
    void everyFileCutInsideItsPictureDataIsRefused();
    void gdkPixbufGoodAndBadSets();
    void extraFolders();

private:
    // Loads each file (and those it is checked against) and says what went wrong with each: false
    // refusals, pixels unlike Qt's, deliberate refusals that did not happen as listed.
    QStringList check(const QStringList& files, const QString& root,
                      const std::function<QString(const QString&)>& referenceOf, bool requireQt);

    QTemporaryDir m_dir;
    QStringList m_toolFiles;
    QString m_corpus;
    std::map<const DeliberateRefusal*, int> m_refusedOnPurpose;
};

void TestPictureCorpus::initTestCase() {
    qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { qtComplaints << text; });
    QVERIFY(m_dir.isValid());
    m_corpus = m_dir.filePath(QStringLiteral("corpus"));
    const QString kind = qEnvironmentVariable("MURIVO_PICTURE_CORPUS", QStringLiteral("small"));
    QElapsedTimer timer;
    timer.start();
    QProcess make;
    make.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    make.start(QStringLiteral("bash"),
               {QStringLiteral(MURIVO_SOURCE_DIR "/tests/tools/make_picture_corpus.sh"), m_corpus, kind});
    QVERIFY(make.waitForFinished(1800000));
    QVERIFY2(make.exitStatus() == QProcess::NormalExit && make.exitCode() == 0, make.readAllStandardOutput());
    m_toolFiles = picturesUnder(m_corpus);
    std::fprintf(stderr, "corpus (%s): %lld files made by the tools in %.1f s\n", qPrintable(kind),
                 qint64(m_toolFiles.size()), double(timer.elapsed()) / 1000);
    QVERIFY(m_toolFiles.size() > 1000);
}

QStringList TestPictureCorpus::check(const QStringList& files, const QString& root,
                                     const std::function<QString(const QString&)>& referenceOf,
                                     bool requireQt) {
    QStringList wrong;
    for (const QString& file : files) {
        const QString name = QDir(root).relativeFilePath(file);
        const QString reference = referenceOf(file);
        qtComplaints.clear();
        const std::optional<QImage> qt = readByQt(readAll(reference), reference);
        const bool qtWhole = qt && !qtComplainedOfDamage();
        const Loaded murivo = loadByMurivo(file);
        const DeliberateRefusal* listed = nullptr;
        for (const DeliberateRefusal& refusal : deliberateRefusals) {
            if (QRegularExpression(QLatin1String(refusal.files)).match(file).hasMatch()) {
                listed = &refusal;
            }
        }
        if (listed != nullptr) {
            if (murivo.ok() || !murivo.refusal.contains(QLatin1String(listed->says))) {
                wrong << name +
                             QStringLiteral(": listed as refused (\"%1\"), but: %2")
                                 .arg(QLatin1String(listed->says), murivo.ok() ? "it loads" : murivo.refusal);
            }
            ++m_refusedOnPurpose[listed];
            continue;
        }
        if (!qt) {
            if (requireQt) {
                wrong << name + QStringLiteral(": Qt's reader does not read %1").arg(reference);
            } else if (murivo.ok()) {
                // Qt refuses it: Murivo, which decodes with Qt but for JPEG, may only load a JPEG.
                if (!file.endsWith(QLatin1String(".jpg")) && !file.endsWith(QLatin1String(".jpeg"))) {
                    wrong << name + QStringLiteral(": loads, though Qt's reader refuses it");
                }
            }
            continue;
        }
        if (!murivo.ok()) {
            if (qtWhole || requireQt) {
                wrong << name + QStringLiteral(": refused: ") + murivo.refusal;
            }
            continue;
        }
        if (murivo.copy != *qt) {
            wrong << name + QStringLiteral(": pixels unlike Qt's of %1").arg(QFileInfo(reference).fileName());
        }
    }
    return wrong;
}

void TestPictureCorpus::everyWholeFileLoadsAsQtReadsIt() {
    QElapsedTimer timer;
    timer.start();
    // The tool's files, each against Qt's reading of itself (a run-length bitmap: of its uncompressed twin,
    // since Qt's run-length decoder leaves the pixels the codes skip as the memory held them).
    const auto self = [](const QString& file) {
        const QString plain = file + QStringLiteral(".plain.bmp");
        return QFileInfo::exists(plain) ? plain : file;
    };
    QStringList wrong = check(m_toolFiles, m_corpus, self, true);
    // Their other shapes, each against Qt's reading of the tool's own file.
    const QString shapesDir = m_dir.filePath(QStringLiteral("shapes"));
    QDir().mkpath(shapesDir);
    std::map<QString, QString> madeFrom;
    QStringList shapes;
    for (const QString& file : m_toolFiles) {
        const QFileInfo info(file);
        for (const auto& [name, bytes] : otherShapes(readAll(file), info.suffix(), info.completeBaseName())) {
            const QString path = shapesDir + QLatin1Char('/') + name;
            QVERIFY(writeAll(path, bytes));
            madeFrom[path] = file;
            shapes << path;
        }
    }
    wrong += check(
        shapes, shapesDir, [&](const QString& file) { return madeFrom[file]; }, true);
    std::fprintf(stderr,
                 "whole files: %lld made by the tools, %lld in other writers' shapes, in %.1f s; "
                 "refused on purpose:",
                 qint64(m_toolFiles.size()), qint64(shapes.size()), double(timer.elapsed()) / 1000);
    for (const auto& [refusal, count] : m_refusedOnPurpose) {
        std::fprintf(stderr, " %d (%s)", count, refusal->files);
    }
    std::fprintf(stderr, "\n");
    QVERIFY2(wrong.isEmpty(), qPrintable(QString::number(wrong.size()) + QStringLiteral(" files:\n") +
                                         wrong.mid(0, 60).join(QLatin1Char('\n'))));
}

void TestPictureCorpus::everyFileCutInsideItsPictureDataIsRefused() {
    QElapsedTimer timer;
    timer.start();
    QStringList wrong;
    int cuts = 0;
    std::map<QString, int> said; // how often each refusal was given, the file's name left out
    for (const QString& file : m_toolFiles) {
        if (file.endsWith(QLatin1String(".plain.bmp"))) {
            continue;
        }
        const QByteArray bytes = readAll(file);
        const QString suffix = QFileInfo(file).suffix();
        for (const qint64 at : cutPoints(bytes, suffix)) {
            ++cuts;
            const QString name = QFileInfo(file).completeBaseName() + QStringLiteral(".cut.") + suffix;
            const Loaded murivo = readByMurivo(bytes.left(at), name);
            if (murivo.ok()) {
                wrong << QStringLiteral("%1 cut at %2 of %3 bytes: loads")
                             .arg(QDir(m_corpus).relativeFilePath(file))
                             .arg(at)
                             .arg(bytes.size());
            } else if (!murivo.refusal.contains(QLatin1Char('\'') + name + QLatin1Char('\''))) {
                wrong << name + QStringLiteral(": the refusal does not name the file: ") + murivo.refusal;
            } else {
                static const QRegularExpression number(QStringLiteral("[0-9]+"));
                ++said[QString(murivo.refusal)
                           .replace(QLatin1Char('\'') + name + QLatin1Char('\''), QStringLiteral("'...'"))
                           .replace(number, QStringLiteral("N"))];
            }
        }
    }
    std::fprintf(stderr, "cut files: %d, in %.1f s; refused with:\n", cuts, double(timer.elapsed()) / 1000);
    for (const auto& [text, count] : said) {
        std::fprintf(stderr, "  %5d %s\n", count, qPrintable(text));
    }
    QVERIFY(cuts > 2 * m_toolFiles.size());
    QVERIFY2(wrong.isEmpty(), qPrintable(QString::number(wrong.size()) + QStringLiteral(" files:\n") +
                                         wrong.mid(0, 60).join(QLatin1Char('\n'))));
}

void TestPictureCorpus::gdkPixbufGoodAndBadSets() {
    const QString root = QStringLiteral("/usr/libexec/installed-tests/gdk-pixbuf");
    QVERIFY2(QDir(root).exists(), "gdk-pixbuf-tests is not installed (scripts/packages-test.txt)");
    const auto self = [](const QString& file) { return file; };
    QStringList candidates = picturesUnder(root, false);
    candidates += picturesUnder(root + QStringLiteral("/test-images"), false);
    candidates += picturesUnder(root + QStringLiteral("/test-images/reftests"));
    candidates += picturesUnder(root + QStringLiteral("/test-images/gif-test-suite"));
    QStringList bad = picturesUnder(root + QStringLiteral("/test-images/fail"));
    bad += picturesUnder(root + QStringLiteral("/test-images/randomly-modified"));
    // Among the others, the files its tests expect to fail: the GIF suite's with no frames to show, and
    // the files whose data ends early.
    QStringList good;
    for (const QString& file : candidates) {
        const QByteArray conf = readAll(QFileInfo(file).path() + QLatin1Char('/') +
                                        QFileInfo(file).completeBaseName() + QStringLiteral(".conf"));
        const bool noFrames = QRegularExpression(QStringLiteral("\\nframes = *\\n"))
                                  .match(QString::fromLatin1(conf))
                                  .hasMatch();
        (noFrames || QFileInfo(file).fileName().startsWith(QLatin1String("premature-end")) ? bad : good)
            << file;
    }
    QStringList wrong = check(good, root, self, false);
    const QStringList wrongBad = check(bad, root, self, false);
    // A bad file may be refused, or load as Qt reads it; never load otherwise.
    for (const QString& line : wrongBad) {
        if (!line.contains(QLatin1String(": refused: "))) {
            wrong << line;
        }
    }
    std::fprintf(stderr, "gdk-pixbuf: %lld good files, %lld bad ones\n", qint64(good.size()),
                 qint64(bad.size()));
    QVERIFY(good.size() > 100 && bad.size() > 20);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
}

void TestPictureCorpus::extraFolders() {
    const QStringList folders =
        qEnvironmentVariable("MURIVO_PICTURE_CORPUS_EXTRA").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (folders.isEmpty()) {
        QSKIP("no MURIVO_PICTURE_CORPUS_EXTRA folders");
    }
    QStringList wrong;
    qint64 count = 0;
    for (const QString& folder : folders) {
        const QStringList files = picturesUnder(folder);
        count += files.size();
        wrong += check(
            files, folder, [](const QString& file) { return file; }, false);
    }
    std::fprintf(stderr, "extra folders: %lld files\n", count);
    QVERIFY2(wrong.isEmpty(), qPrintable(QString::number(wrong.size()) + QStringLiteral(" files:\n") +
                                         wrong.mid(0, 100).join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestPictureCorpus)
#include "test_picture_corpus.moc"
