// Pictures as the user loads, picks from and inverts them: every registered format with its kind,
// natural size and colours; clear messages for files that are not what they claim, with the loaded
// picture left as it was; the size limits; picking colours; inverting.
#include "engine/DrawingRun.h"
#include "failure/Failure.h"
#include "frm_Main/frm_Main.h"
#include "picture/PictureFormats.h"
#include "picture/PictureReaders.h"
#include "picture/functions.h"
#include "picture/widgets/OpenPictureDialog.h"
#include "picture/widgets/PictureArea.h"
#include "platform/fake/FakeSystem.h"
#include "tests/support/Fixtures.h"
#include "tests/support/PictureBytes.h"
#include "tests/support/Pictures.h"
#include "tests/support/RecordingSeam.h"
#include "tests/support/TerminalCapture.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QtEndian>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <zlib.h>

using namespace murivo;
using namespace murivo::test;

namespace {

// Encodes in memory, so the rows below can cut or damage a valid file's bytes before anything is
// written to disk. The format name picks the Qt image writer.
QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A larger picture with some detail, so that cutting the file short loses real data.
QImage detailed() {
    // RGB888 has no alpha and no palette, so the picture reaches each encoder as plain colours.
    QImage image(64, 64, QImage::Format_RGB888);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // Red follows the column, green the row, and blue mixes both. At (10, 3) that gives
            // 40, 12 and (10 ^ 3) * 4 = 36. The largest value is 63 * 4 = 252, so the masks change
            // nothing at this size; they would matter for sides above 64.
            image.setPixelColor(x, y, QColor((x * 4) & 255, (y * 4) & 255, (x ^ y) * 4 & 255));
        }
    }
    return image;
}

// An animated cursor: its header, its frames, and the order they are shown in.
QByteArray aniOf(const QList<QByteArray>& frames, const QList<quint32>& sequence, int anihSize = 36,
                 quint32 flags = 3) {
    // The header is nine 32-bit values, 36 bytes, and its first field says so. An anihSize of 40
    // lengthens the chunk while that field still says 36. The step count is the length of the
    // sequence, so it is 0 when no sequence is given.
    QByteArray anih = le32({36, quint32(frames.size()), quint32(sequence.size()), 0, 0, 0, 0, 10, flags});
    anih.resize(anihSize);
    QByteArray fram = "fram";
    for (const QByteArray& frame : frames) {
        // Each frame is a complete icon file in a chunk of its own. The list's "fram" type comes
        // once, before the first of them.
        fram += riffChunk("icon", frame);
    }
    QByteArray body = "ACON" + riffChunk("anih", anih) + riffChunk("LIST", fram);
    // The order chunk is left out when there is no sequence, so the reader then has to take the
    // frames as they are stored.
    if (!sequence.isEmpty()) {
        QByteArray seq;
        for (const quint32 s : sequence) {
            seq += le32({s});
        }
        body += riffChunk("seq ", seq);
    }
    // The RIFF size counts from "ACON" on and leaves out the eight bytes before it. With no frames
    // and no sequence it is 4 + (8 + 36) + (8 + 4) = 60.
    return "RIFF" + le32({quint32(body.size())}) + body;
}

// A mouse button pressed at a point of the widget, as the user's hand would.
void pressAt(QWidget* widget, Qt::MouseButton button, QPoint at) {
    // The events are sent, not posted: the widget's handlers have run by the time pressAt returns,
    // so a caller can check the result at once. It also lets both events live on the stack.
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), button, button, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    // At the release the held buttons are already none, while the button that caused the event is
    // still named.
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), button, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// Stands for the bytes of a bad file when the path is to be something other than a file of bytes: a pipe,
// a folder, or a link to the path given.
QByteArray madeAs(const char* what, const char* target = "") {
    // madeAs("link", "/dev/zero") gives a zero byte and then "link:/dev/zero". badFiles compares
    // the whole value for a pipe or a folder and just the beginning for a link, then takes what
    // follows the colon as the target. The zero byte keeps these values apart from the text and
    // picture files in the table.
    return QByteArray(1, '\0') + what + ':' + target;
}

// A colour index holds red in its lowest byte, then green, then blue: 255 is red, 65280 green,
// 16711680 blue and 16776960 cyan. Bits above the lowest 24 are ignored.
QColor colourOf(quint32 index) {
    return QColor(int(index & 0xFF), int((index >> 8) & 0xFF), int((index >> 16) & 0xFF));
}

} // namespace

class TestPictures : public QObject {
    Q_OBJECT
private slots:
    void init();
    void loads_data();
    void loads();
    void otherWritersShapesLoadAsTheWholeFile_data();
    void otherWritersShapesLoadAsTheWholeFile();
    void runClicksTheRightPixelsOfAPngAndAGif_data();
    void runClicksTheRightPixelsOfAPngAndAGif();
    void anOpaquePictureIsItsOwnWorkingCopy_data();
    void anOpaquePictureIsItsOwnWorkingCopy();
    void plainBitmapsBecomePicturesInTheirOwnBytes_data();
    void plainBitmapsBecomePicturesInTheirOwnBytes();
    void badFiles_data();
    void badFiles();
    void runLengthBitmaps_data();
    void runLengthBitmaps();
    void sizeLimits_data();
    void sizeLimits();
    void picking_data();
    void picking();
    void inverting_data();
    void inverting();
    void invertChangesColourBytesOnlyNotRowPadding();
    void dialogListsEveryFormatAndPreviews();
    void dialogFitsNamesSizesAndPreviewAndReopensInTheLastFolder();

private:
    void chooseInDialog(TMain& main, const QString& file);
    // One folder serves every row and goes away with the test object. Several rows use the same
    // file name, so badFiles clears the path before it makes its file.
    QTemporaryDir m_dir;
    // The messages reported since init last ran. The tests check how many there are as well as
    // what they say.
    QStringList m_errors;
};

// Qt Test runs this before each row, not just before each test function, so one row's errors
// cannot be counted in the next. The sink holds this object, which main keeps alive until all
// tests have run.
void TestPictures::init() {
    m_errors.clear();
    setErrorSink([this](const QString& message) { m_errors << message; });
}

// Points and indexes are paired by position: dots[0], (0, 0), must have colours[0], 255, which is
// red. The rows for the dots picture share both lists, because each format must give the same
// pixels.
void TestPictures::loads_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<QPoint>>("points");
    QTest::addColumn<QList<quint32>>("indexes"); // colour index of the working copy at each point
    const QList<QPoint> dots{{0, 0}, {1, 0}, {1, 1}, {3, 1}, {0, 2}, {3, 2}};
    const QList<quint32> colours{255, 16777215, 65280, 16711680, 0, 16777215};
    QTest::newRow("bitmap, 24 bits") << "dots.bmp" << int(PictureKind::Bitmap) << QSize(4, 3) << dots
                                     << colours;
    QTest::newRow("bitmap with a palette")
        << "dots8.bmp" << int(PictureKind::Bitmap) << QSize(4, 3) << dots << colours;
    QTest::newRow("PNG, transparent comes out white")
        << "dots.png" << int(PictureKind::Png) << QSize(4, 3) << dots << colours;
    QTest::newRow("GIF, transparent comes out white")
        << "dots.gif" << int(PictureKind::Gif) << QSize(4, 3) << dots << colours;
    QTest::newRow("icon") << "dots.ico" << int(PictureKind::Icon) << QSize(4, 3) << dots << colours;
    // No points are listed because JPEG does not keep exact values. loads checks this file by its
    // name, with some tolerance.
    QTest::newRow("JPEG with its extension in capitals")
        << "photo.JPG" << int(PictureKind::Jpeg) << QSize(8, 6) << QList<QPoint>{} << QList<quint32>{};
    QTest::newRow("metafile") << "gdi-clipart.wmf" << int(PictureKind::Metafile) << QSize(200, 150)
                              << QList<QPoint>{{50, 40}, {20, 20}, {195, 145}}
                              << QList<quint32>{255, 16776960, 16777215};
    QTest::newRow("enhanced metafile")
        << "gdi-clipart.emf" << int(PictureKind::EnhancedMetafile) << QSize(200, 150)
        << QList<QPoint>{{50, 40}, {20, 20}, {195, 145}} << QList<quint32>{255, 16776960, 16777215};
    // Coded scan by scan, each of them followed to its end before the picture is taken.
    QTest::newRow("progressive JPEG") << "progressive.jpg" << int(PictureKind::Jpeg) << QSize(40, 24)
                                      << QList<QPoint>{} << QList<quint32>{};
    QTest::newRow("JPEG with a restart marker after every MCU")
        << "restarts.jpg" << int(PictureKind::Jpeg) << QSize(40, 24) << QList<QPoint>{} << QList<quint32>{};
    QTest::newRow("interlaced GIF") << "interlaced.gif" << int(PictureKind::Gif) << QSize(40, 24)
                                    << QList<QPoint>{} << QList<quint32>{};
    // Both corners of the 2 x 2 frame must be blue, 16711680. A reader that took another frame, or
    // scaled this one, would show in the size or the colour.
    QTest::newRow("animated cursor: the first frame shown, at its own size")
        << "dots.ani" << int(PictureKind::AnimatedCursor) << QSize(2, 2) << QList<QPoint>{{0, 0}, {1, 1}}
        << QList<quint32>{16711680, 16711680};
}

// Checks the kind and natural size of the loaded picture first, then the pixels of the working
// copy, since the copy is what a run reads its colours from.
void TestPictures::loads() {
    QFETCH(QString, file);
    QFETCH(int, kind);
    QFETCH(QSize, size);
    QFETCH(QList<QPoint>, points);
    QFETCH(QList<quint32>, indexes);
    const Picture picture = loadPicture(fixture(file));
    QCOMPARE(int(*picture.kind()), kind);
    QCOMPARE(picture.size(), size);
    const QImage copy = makeWorkingCopy(picture);
    // The copy must have 24 bits a pixel whatever the file had, be it a palette, transparency or a
    // metafile's drawing commands.
    QCOMPARE(copy.format(), QImage::Format_RGB888);
    QCOMPARE(copy.size(), size);
    for (qsizetype i = 0; i < points.size(); ++i) {
        QCOMPARE(colourIndex(copy.pixel(points[i])), indexes[i]);
    }
    if (file == QLatin1String("photo.JPG")) {
        const QColor c = copy.pixelColor(3, 3); // lossy, but red
        QVERIFY(c.red() > 240 && c.green() < 16 && c.blue() < 16);
    }
    // This size marks the three gradient files, progressive.jpg, restarts.jpg and interlaced.gif;
    // no other row is 40 x 24. A new row of that size would have to hold the same gradient.
    if (size == QSize(40, 24)) { // the gradients: red at the top, blue at the bottom, no grey filler
        const QColor top = copy.pixelColor(20, 0);
        // Row 23 is the last one. A decoder that stopped early would have left it without its
        // blue, even with the top of the picture right.
        const QColor bottom = copy.pixelColor(20, 23);
        QVERIFY2(top.red() > 200 && top.blue() < 60, qPrintable(top.name()));
        QVERIFY2(bottom.blue() > 200 && bottom.red() < 60, qPrintable(bottom.name()));
    }
}

// Files as other writers leave them, which decoders read whole: each loads with the pixels of the file it
// was made from (and, where the bytes it holds say otherwise, of what Qt's reader makes of its bytes).
void TestPictures::otherWritersShapesLoadAsTheWholeFile_data() {
    QTest::addColumn<QString>("from"); // the fixture
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("same"); // the same picture as the fixture's
    const QByteArray photo = readFixture(QStringLiteral("photo.JPG"));
    const QByteArray progressive = readFixture(QStringLiteral("progressive.jpg"));
    const QByteArray restarts = readFixture(QStringLiteral("restarts.jpg"));
    const QByteArray gif = readFixture(QStringLiteral("interlaced.gif"));
    QTest::newRow("JPEG without its end marker") << "photo.JPG" << photo.chopped(2) << true;
    QTest::newRow("progressive JPEG without its end marker")
        << "progressive.jpg" << progressive.chopped(2) << true;
    QTest::newRow("JPEG with restart markers, without its end marker")
        << "restarts.jpg" << restarts.chopped(2) << true;
    QTest::newRow("JPEG with zeros after its last scan, no end marker")
        << "photo.JPG" << photo.chopped(2) + QByteArray(40, '\0') << true;
    const qsizetype second = 4 + qFromBigEndian<quint16>(restarts.constData() + 4); // after SOI, APP0
    QTest::newRow("JPEG with two stray bytes between its segments")
        << "restarts.jpg" << restarts.left(second) + QByteArray("\x12\x34", 2) + restarts.mid(second) << true;
    // Restart markers, and the decoder's standard Huffman tables, which Qt's writer uses, left out.
    QByteArray frame = restarts;
    for (qsizetype at = frame.indexOf("\xff\xc4"); at > 0; at = frame.indexOf("\xff\xc4")) {
        frame.remove(at, 2 + qFromBigEndian<quint16>(frame.constData() + at + 2));
    }
    QTest::newRow("motion-JPEG frame: restart markers, no Huffman tables") << "restarts.jpg" << frame << true;
    // A script may leave coefficients uncoded: the picture is what its scans code.
    QTest::newRow("progressive JPEG whose scans leave the last refinement out")
        << "progressive.jpg" << progressive.left(progressive.lastIndexOf("\xff\xda")) + "\xff\xd9" << false;
    QTest::newRow("GIF without its trailer") << "interlaced.gif" << gif.chopped(1) << true;
    QTest::newRow("GIF without its last block's end and its trailer")
        << "interlaced.gif" << gif.chopped(2) << true;
}

void TestPictures::otherWritersShapesLoadAsTheWholeFile() {
    QFETCH(QString, from);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, same);
    QVERIFY(!bytes.isEmpty() && bytes != readFixture(from));
    const QString suffix = QFileInfo(from).suffix().toLower();
    const QString path = m_dir.filePath(QStringLiteral("shape.") + suffix);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size());
    file.close();
    const QImage copy = makeWorkingCopy(loadPicture(path));
    const Picture whole = loadPicture(fixture(from));
    if (same) {
        QCOMPARE(copy, makeWorkingCopy(whole));
    } else {
        QCOMPARE(copy.size(), whole.size());
    }
    QImageReader reader(path, suffix == QLatin1String("gif") ? "gif" : "jpeg");
    reader.setAutoTransform(false);
    const QImage qt = reader.read();
    QVERIFY(!qt.isNull());
    QCOMPARE(copy, makeWorkingCopy(Picture(*whole.kind(), qt)));
}

void TestPictures::runClicksTheRightPixelsOfAPngAndAGif_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("PNG") << "dots.png";
    QTest::newRow("GIF") << "dots.gif";
}

// Runs a whole drawing against a recording seam and checks where the pointer went, so loading, the
// working copy and the search for the colour are tested together.
void TestPictures::runClicksTheRightPixelsOfAPngAndAGif() {
    QFETCH(QString, file);
    platform::fake::FakeSystem fake;
    TMain main(fake);
    main.loadPictureFile(fixture(file));
    // 255 is the index of red, the colour the run looks for.
    main.Edit1->setText(QStringLiteral("255"));
    RecordingSeam recording;
    RunState state;
    // Gives the run its inputs: the colour comes from the form's edit field each time it is asked
    // for, and the offsets are fixed. It holds a reference to the form, so the form has to outlive
    // it.
    struct Fields final : RunFields {
        const TMain& main;
        explicit Fields(const TMain& m)
            : main(m) {}
        QString colourIndexText() const override { return main.Edit1->text(); }
        QString offsetXText() const override { return QStringLiteral("200"); }
        QString offsetYText() const override { return QStringLiteral("200"); }
        // The namespace is needed. Inside this struct the plain name finds the member function
        // itself, which takes no argument, and the call would not compile.
        QImage makeWorkingCopy() const override { return murivo::makeWorkingCopy(main.loadedPicture()); }
    } fields(main);
    drawPicture(RunKind::Start, state, fields, recording.seam());
    // Each target is the offset plus the pixel's place: 200 + 0 and 200 + 2 in row 200 + 0. So
    // columns 0 and 2 of the top row match, and no other pixel of the 4 x 3 picture may be moved
    // to, the transparent ones included.
    QCOMPARE(recording.logLines({QStringLiteral("move")}), QStringList({"move 200,200", "move 202,200"}));
}

void TestPictures::anOpaquePictureIsItsOwnWorkingCopy_data() {
    // What a reader gives: a picture with no transparent pixel is kept in 24 bits, colours as they were,
    // and its working copy is the picture itself, not a second one; one with transparency keeps it.
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("transparent");
    QTest::newRow("24-bit bitmap, read as 32 bits")
        << int(QImage::Format_RGB32) << int(PictureKind::Bitmap) << false;
    QTest::newRow("8-bit bitmap") << int(QImage::Format_Indexed8) << int(PictureKind::Bitmap) << false;
    QTest::newRow("16-bit bitmap") << int(QImage::Format_RGB16) << int(PictureKind::Bitmap) << false;
    QTest::newRow("JPEG") << int(QImage::Format_RGB32) << int(PictureKind::Jpeg) << false;
    QTest::newRow("PNG with transparent pixels")
        << int(QImage::Format_ARGB32) << int(PictureKind::Png) << true;
}

void TestPictures::anOpaquePictureIsItsOwnWorkingCopy() {
    QFETCH(int, format);
    QFETCH(int, kind);
    QFETCH(bool, transparent);
    const QImage drawn = detailed(); // gradients, noise, shapes
    QImage image = drawn.convertToFormat(QImage::Format(format));
    if (transparent) {
        image.setPixelColor(3, 4, Qt::transparent);
    }
    QImage onWhite(image.size(), QImage::Format_RGB888);
    onWhite.fill(Qt::white);
    QPainter(&onWhite).drawImage(0, 0, image);

    platform::fake::FakeSystem fake;
    TMain main(fake);
    main.setLoadedPicture(Picture(PictureKind(kind), image));
    const QImage loaded = main.loadedPicture().image();
    const QImage copy = makeWorkingCopy(main.loadedPicture());
    QCOMPARE(copy, onWhite);
    if (transparent) {
        QCOMPARE(loaded.format(), QImage::Format(format));
        QVERIFY(copy.constBits() != loaded.constBits());
    } else {
        QCOMPARE(loaded.format(), QImage::Format_RGB888);
        QCOMPARE(loaded, onWhite);
        QCOMPARE(copy.constBits(), loaded.constBits());
    }
}

void TestPictures::plainBitmapsBecomePicturesInTheirOwnBytes_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height"); // negative: rows stored top-down
    QTest::addColumn<int>("header"); // its size: 12 (OS/2), 40, 124
    QTest::addColumn<int>("gap");    // bytes between the headers and the pixels
    for (const int width : {1, 2, 3, 4, 5, 7}) {
        QTest::addRow("%d wide, bottom-up", width) << width << 3 << 40 << 0;
    }
    QTest::newRow("top-down") << 5 << -4 << 40 << 0;
    QTest::newRow("a row of one") << 9 << 1 << 40 << 0;
    QTest::newRow("OS/2 header") << 3 << 2 << 12 << 0;
    QTest::newRow("version 5 header, top-down") << 6 << -3 << 124 << 0;
    QTest::newRow("pixels after a gap, not on a four-byte boundary") << 5 << 3 << 40 << 7;
}

// A 24-bit bitmap as tools write it is turned into a picture within the file's bytes: the same pixels as
// Qt's reader gives, whatever the row padding, order, header or gap.
void TestPictures::plainBitmapsBecomePicturesInTheirOwnBytes() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, header);
    QFETCH(int, gap);
    const int rows = std::abs(height);
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    QByteArray pixels(qsizetype(rowBytes) * rows, '\xee'); // the padding too: it must not show
    for (int row = 0; row < rows; ++row) {
        for (int x = 0; x < width; ++x) {
            char* pixel = pixels.data() + qsizetype(row) * rowBytes + qsizetype(x) * 3;
            pixel[0] = char(10 + x);        // blue
            pixel[1] = char(100 + row);     // green
            pixel[2] = char(200 + x + row); // red
        }
    }
    QByteArray dib;
    if (header == 12) {
        dib = le32({12}) + le16({width, height, 1, 24});
    } else {
        dib = le32({header, width, height}) + le16({1, 24}) + le32({0, 0, 2835, 2835, 0, 0});
        dib += QByteArray(header - dib.size(), '\0');
    }
    const QByteArray file = "BM" + le32({14 + dib.size() + gap + pixels.size(), 0, 14 + dib.size() + gap}) +
                            dib + QByteArray(gap, '\x55') + pixels;
    const QImage qt = QImage::fromData(file, "BMP");
    QVERIFY(!qt.isNull());
    const QString path = m_dir.filePath(QStringLiteral("plain.bmp"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(file);
    out.close();
    for (const Picture& picture : {loadPicture(path), readPicture(PictureKind::Bitmap, file, path)}) {
        const QImage image = picture.image();
        QCOMPARE(image.format(), QImage::Format_RGB888);
        QCOMPARE(image.size(), QSize(width, rows));
        QCOMPARE(image, qt.convertToFormat(QImage::Format_RGB888));
        // Stored bottom-up, the file's first row is the picture's last.
        const int first = height > 0 ? rows - 1 : 0;
        QCOMPARE(image.pixel(0, first), qRgb(200, 100, 10));
    }
}

void TestPictures::badFiles_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message"); // what the error must say
    const QByteArray garbage = QByteArray("This is not a picture at all, just some text.\n").repeated(8);
    const QByteArray png = encoded(detailed(), "png");
    const QByteArray jpeg = encoded(detailed(), "jpeg");
    const QByteArray bmp = encoded(detailed(), "bmp");
    const QByteArray ico = encoded(detailed().scaled(32, 32), "ico");
    const QByteArray frame = readFixture(QStringLiteral("dots.ico"));

    QTest::newRow("unknown extension") << "notes.xyz" << garbage << "Unknown picture file extension (.xyz)";
    QTest::newRow("no extension") << "notes" << garbage << "Unknown picture file extension (.)";
    QTest::newRow("missing file") << "" << QByteArray() << "Cannot open";
    QTest::newRow("empty bitmap") << "empty.bmp" << QByteArray() << "Cannot read 'empty.bmp'";
    QTest::newRow("text as a bitmap") << "text.bmp" << garbage << "Cannot read 'text.bmp'";
    QTest::newRow("text as a PNG") << "text.png" << garbage << "Cannot read 'text.png'";
    QTest::newRow("text as a JPEG") << "text.jpeg" << garbage << "Cannot read 'text.jpeg'";
    QTest::newRow("text as a GIF") << "text.gif" << garbage << "Cannot read 'text.gif'";
    QTest::newRow("text as an icon") << "text.ico" << garbage << "Cannot read 'text.ico'";
    QTest::newRow("text as a cursor") << "text.ani" << garbage << "not an animated cursor";
    QTest::newRow("text as a metafile") << "text.wmf" << garbage << "Cannot read 'text.wmf'";
    QTest::newRow("text as an enhanced metafile") << "text.emf" << garbage << "Cannot read 'text.emf'";
    QTest::newRow("a PNG named bitmap") << "png.bmp" << png << "Cannot read 'png.bmp'";
    QTest::newRow("bitmap cut short") << "cut.bmp" << bmp.left(bmp.size() / 2) << "cut short";
    QTest::newRow("bitmap header cut short") << "cut.bmp" << bmp.left(20) << "Cannot read 'cut.bmp'";
    QTest::newRow("text beginning with BM")
        << "bad.bmp"
        << "BM" + garbage << "Cannot read 'bad.bmp': it is not a valid BMP file";
    QTest::newRow("PNG cut short") << "cut.png" << png.left(png.size() / 2) << "Cannot read 'cut.png'";
    // A damaged critical chunk stops the PNG library, which then also tells the terminal.
    QByteArray header = png;
    header[19] = char(header[19] ^ 1); // the width in the header chunk
    QTest::newRow("PNG with a damaged header") << "header.png" << header << "checksum of its IHDR chunk";
    QByteArray pixels = png;
    pixels[pixels.indexOf("IDAT") + 12] ^= 0x55; // inside the compressed pixels
    QTest::newRow("PNG with damaged pixels") << "pixels.png" << pixels << "checksum of its IDAT chunk";
    // Whole chunks whose compressed pixels end early: the PNG library would fill in the rest of the rows.
    const qsizetype idat = png.indexOf("IDAT") - 4;
    const QByteArray halfData = png.mid(idat + 8, qFromBigEndian<quint32>(png.constData() + idat) / 2);
    const auto chunk = [](const QByteArray& type, const QByteArray& data) {
        QByteArray bytes(4, '\0');
        qToBigEndian<quint32>(quint32(data.size()), bytes.data());
        bytes += type + data;
        QByteArray crc(4, '\0');
        qToBigEndian<quint32>(quint32(::crc32(0, reinterpret_cast<const Bytef*>(bytes.constData() + 4),
                                              uInt(bytes.size() - 4))),
                              crc.data());
        return bytes + crc;
    };
    QTest::newRow("PNG whose compressed pixels end early, in whole chunks")
        << "early.png" << png.left(idat) + chunk("IDAT", halfData) + chunk("IEND", {})
        << "the file is cut short (its PNG picture data ends before the picture is whole)";
    const QByteArray iconOfPng = icoHolding(pixels, 64, 64);
    QTest::newRow("icon holding a damaged PNG") << "png.ico" << iconOfPng << "checksum of its IDAT chunk";
    QTest::newRow("JPEG cut short") << "cut.jpg" << jpeg.left(jpeg.size() * 2 / 3) << "cut short";
    QTest::newRow("JPEG cut in its header") << "cut.jpg" << jpeg.left(100) << "Cannot read 'cut.jpg'";
    // Decoders that would fill in what is missing: a scan cut before the end-of-image marker, scans that
    // stop before every coefficient is coded, GIF picture data that ends before the picture is whole.
    const auto endOfImage = QByteArray::fromHex("ffd9");
    QTest::newRow("JPEG whose scan is cut before its end marker")
        << "scan.jpg" << jpeg.left(jpeg.size() * 2 / 3) + endOfImage << "cut short";
    // Cut before its last scan, the final refinement of the brightness: some coefficients never reach their
    // full precision. (With an end marker after them, such scans are a script that leaves the last
    // refinement out on purpose, which the decoder takes: see loads.)
    const QByteArray progressive = readFixture(QStringLiteral("progressive.jpg"));
    QTest::newRow("progressive JPEG cut before its last scan")
        << "scans.jpg" << progressive.left(progressive.lastIndexOf("\xff\xda")) << "cut short";
    QTest::newRow("progressive JPEG with its first scan cut")
        << "first.jpg" << progressive.left(progressive.indexOf("\xff\xda") + 20) + endOfImage << "cut short";
    const QByteArray restarts = readFixture(QStringLiteral("restarts.jpg"));
    QTest::newRow("JPEG cut inside a restart interval")
        << "restart.jpg" << restarts.left(restarts.indexOf("\xff\xd2") - 3) + endOfImage << "cut short";
    // A 32768 x 2730 GIF of 32 bytes, its picture data an empty sub-block.
    const QByteArray screen =
        "GIF89a" + le16({32768, 2730}) + QByteArray::fromHex("800000") + QByteArray::fromHex("000000ffffff");
    const QByteArray image = "," + le16({0, 0, 32768, 2730}) + QByteArray(1, '\0');
    QTest::newRow("GIF whose picture data is empty")
        << "empty.gif" << screen + image + QByteArray::fromHex("02003b") << "cut short";
    // 4 x 3 pixels, but the codes (a clear code, one pixel, the end code) make one.
    QTest::newRow("GIF whose codes end after one pixel")
        << "one.gif"
        << "GIF89a" + le16({4, 3}) + QByteArray::fromHex("800000") + QByteArray::fromHex("000000ffffff") +
               "," + le16({0, 0, 4, 3}) +
               QByteArray::fromHex("00"
                                   "02"
                                   "024c01"
                                   "00"
                                   "3b")
        << "cut short";
    // The interlaced GIF's first sub-block of picture data, halved and ended as if that were all.
    const QByteArray interlaced = readFixture(QStringLiteral("interlaced.gif"));
    const qsizetype descriptor = interlaced.indexOf("," + le16({0, 0, 40, 24}));
    const qsizetype firstBlock = descriptor + 10 + 1; // after the descriptor and the LZW code size
    QVERIFY(descriptor > 0 && (interlaced[descriptor + 9] & 0x80) == 0); // no colour table of its own
    const int half = quint8(interlaced[firstBlock]) / 2;
    QTest::newRow("GIF cut inside its picture data, its sub-blocks still ended")
        << "cut.gif"
        << interlaced.left(firstBlock) + char(half) + interlaced.mid(firstBlock + 1, half) +
               QByteArray::fromHex("003b")
        << "cut short";
    QTest::newRow("GIF cut short") << "cut.gif" << readFixture(QStringLiteral("dots.gif")).left(50)
                                   << "cut short";
    QTest::newRow("icon cut short") << "cut.ico" << ico.left(ico.size() / 2) << "Cannot read 'cut.ico'";
    QTest::newRow("cursor: wrong form")
        << "form.ani" << QByteArray("RIFF\x04\0\0\0WAVE", 12) << "not an animated cursor";
    QTest::newRow("cursor: header of the wrong length")
        << "anih.ani" << aniOf({frame}, {}, 40) << "'anih' header is not 36 bytes long";
    QTest::newRow("cursor: no frames") << "none.ani" << aniOf({}, {}) << "it has no frames";
    QTest::newRow("cursor: sequence names a missing frame")
        << "seq.ani" << aniOf({frame}, {5}) << "names frame 5 of 1";
    QTest::newRow("cursor: a frame that is no icon")
        << "bad.ani" << aniOf({garbage}, {}) << "Cannot read 'bad.ani'";
    QByteArray pastEnd = aniOf({frame}, {});
    qToLittleEndian<quint32>(0x7FFFFFF0u, pastEnd.data() + 16); // the 'anih' size
    QTest::newRow("cursor: chunk past the end") << "past.ani" << pastEnd << "points past the end";
    const QByteArray whole = aniOf({frame}, {});
    // Paths that are not files: a pipe nobody writes to (opening it would wait for a writer), links to
    // devices that never end, a folder.
    QTest::newRow("a pipe that nobody writes to")
        << "pipe.gif" << madeAs("pipe") << "it is a pipe, not a file";
    QTest::newRow("/dev/zero as a PNG")
        << "zero.png" << madeAs("link", "/dev/zero") << "it is a device, not a file";
    QTest::newRow("/dev/urandom as a bitmap")
        << "noise.bmp" << madeAs("link", "/dev/urandom") << "it is a device, not a file";
    QTest::newRow("a folder") << "folder.png" << madeAs("folder") << "it is a folder, not a file";
    QTest::newRow("cursor cut short")
        << "cut.ani" << whole.left(whole.size() - 20) << "Cannot read 'cut.ani'";
}

// Puts the bad file in place, loads a good picture, then tries the bad one. It must give one
// message, print nothing on the terminal and leave the good picture where it was.
void TestPictures::badFiles() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    const QString path = m_dir.filePath(name.isEmpty() ? QStringLiteral("missing.png") : name);
    // Rows such as the two named cut.bmp leave a file behind. The path has to be free because
    // neither mkfifo nor QFile::link replaces what is there.
    QFile::remove(path);
    if (bytes == madeAs("pipe")) {
        // Making the pipe returns at once; it is opening one for reading that would wait for a
        // writer.
        QVERIFY(mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    } else if (bytes.startsWith(madeAs("link"))) {
        // The mark "link:" and its zero byte are six bytes; what follows them is the link's
        // target.
        QVERIFY(QFile::link(QString::fromLatin1(bytes.mid(madeAs("link").size())), path));
    } else if (bytes == madeAs("folder")) {
        QVERIFY(QDir(m_dir.path()).mkpath(name));
    } else if (!name.isEmpty()) {
        // The file lives in this block alone, so it is flushed and closed before the form reads
        // it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    platform::fake::FakeSystem fake;
    TMain main(fake);
    // A good picture is loaded first, so that the checks at the end can tell "left as it was" from
    // "emptied".
    main.loadPictureFile(fixture(QStringLiteral("dots.bmp")));
    const QImage before = main.loadedPicture().image();

    // Starts after the good load, so the text it holds comes from the attempt with the bad file.
    TerminalCapture terminal;
    QVERIFY(terminal.capturing());
    guarded([&] { main.loadPictureFile(path); }); // as the load button's handler runs it
    // The error box says what is wrong; the terminal stays quiet.
    QCOMPARE(terminal.text(), QByteArray());
    // Exactly one: a failure reported at two levels would show the user two boxes.
    QCOMPARE(m_errors.size(), 1);
    QVERIFY2(m_errors.constFirst().contains(message), qPrintable(m_errors.constFirst()));
    // The loaded picture and the area are as they were.
    QCOMPARE(main.loadedPicture().kind(), std::optional<PictureKind>(PictureKind::Bitmap));
    QCOMPARE(main.loadedPicture().image(), before);
    // The form and the picture area are checked apart, because a load that failed half way could
    // have changed one of them and not the other.
    QCOMPARE(main.pic_Image->picture().image(), before);
}

void TestPictures::runLengthBitmaps_data() {
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height"); // negative: rows stored top-down
    QTest::addColumn<QByteArray>("codes");
    QTest::addColumn<QStringList>("rows"); // the colour index of each pixel, top row first
    QTest::addColumn<QString>("error");    // or what the error must say
    // Colours 0 to 4: black, red, green, blue, white. Rows are coded bottom row first. Most pictures are
    // 4 pixels wide and 2 high.
    const auto hex = [](const char* text) { return QByteArray::fromHex(text); };
    QTest::newRow("RLE8: runs, each line ended")
        << 8 << 4 << 2 << hex("0201 0202 0000 0403 0000 0001") << QStringList{"3333", "1122"} << "";
    QTest::newRow("RLE8: indexes as they are, padded")
        << 8 << 4 << 2 << hex("0003 010203 00 0104 0000 0404 0001") << QStringList{"4444", "1234"} << "";
    QTest::newRow("RLE8 stored top-down")
        << 8 << 4 << -2 << hex("0201 0202 0000 0403 0001") << QStringList{"1122", "3333"} << "";
    QTest::newRow("RLE4: two colours alternating")
        << 4 << 4 << 2 << hex("0412 0000 0434 0000 0001") << QStringList{"3434", "1212"} << "";
    QTest::newRow("RLE4: indexes as they are")
        << 4 << 4 << 2 << hex("0003 1230 0144 0000 0001") << QStringList{"0000", "1234"} << "";
    // Pixels the codes leave out are colour 0, whatever the memory held before.
    QTest::newRow("RLE8: the bitmap ends after a row")
        << 8 << 4 << 2 << hex("0402 0001") << QStringList{"0000", "2222"} << "";
    QTest::newRow("RLE8: a jump over pixels")
        << 8 << 4 << 2 << hex("0101 0002 0201 0103 0001") << QStringList{"0003", "1000"} << "";
    QTest::newRow("RLE8: a line ended early")
        << 8 << 4 << 2 << hex("0203 0000 0404 0001") << QStringList{"4444", "3300"} << "";
    // Codes that cover a row's padding, as encoders write whole padded rows: the padding's pixels are
    // dropped. ImageMagick codes a 1 x 1 picture as a run of 4; GIMP ends an odd row of RLE4 in a run of 2.
    QTest::newRow("RLE8 as ImageMagick writes 1 x 1: a run of 4")
        << 8 << 1 << 1 << hex("0402 0000 0001") << QStringList{"2"} << "";
    QTest::newRow("RLE8, 3 wide: indexes as they are, the padding's with them")
        << 8 << 3 << 2 << hex("0004 01020300 0000 0004 04030200 0000 0001") << QStringList{"432", "123"}
        << "";
    QTest::newRow("RLE4, 3 wide, as GIMP writes it: the last pixel in a run of 2")
        << 4 << 3 << 2 << hex("0212 0230 0000 0234 0240 0000 0001") << QStringList{"344", "123"} << "";
    QTest::newRow("RLE4: a run into the row's padding")
        << 4 << 4 << 1 << hex("0512 0001") << QStringList{"1212"} << "";
    QTest::newRow("RLE8 cut short: no end of the bitmap")
        << 8 << 4 << 2 << hex("0401 0000") << QStringList{} << "cut short";
    QTest::newRow("RLE8 cut short in its indexes")
        << 8 << 4 << 2 << hex("0004 0102") << QStringList{} << "cut short";
    QTest::newRow("RLE4 cut short: no end of the bitmap")
        << 4 << 4 << 2 << hex("0412 0000 0434") << QStringList{} << "cut short";
    QTest::newRow("RLE8: a run past the row's end")
        << 8 << 4 << 2 << hex("0501 0001") << QStringList{} << "outside the picture";
    QTest::newRow("RLE8: a run past the row's padding")
        << 8 << 3 << 2 << hex("0501 0001") << QStringList{} << "outside the picture";
    QTest::newRow("RLE8: indexes past the row's end")
        << 8 << 4 << 2 << hex("0005 0102030401 00 0001") << QStringList{} << "outside the picture";
    QTest::newRow("RLE8: a jump past the last row")
        << 8 << 4 << 2 << hex("0002 0003 0001") << QStringList{} << "outside the picture";
    QTest::newRow("RLE8: a row after the last one")
        << 8 << 4 << 2 << hex("0401 0000 0402 0000 0403 0001") << QStringList{} << "outside the picture";
    QTest::newRow("RLE4: a run past the row's padding")
        << 4 << 4 << 2 << hex("0912 0001") << QStringList{} << "outside the picture";
    QTest::newRow("RLE4, 3 wide: a run past the row's padding")
        << 4 << 3 << 2 << hex("0912 0001") << QStringList{} << "outside the picture";
}

void TestPictures::runLengthBitmaps() {
    QFETCH(int, bits);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QByteArray, codes);
    QFETCH(QStringList, rows);
    QFETCH(QString, error);
    const QByteArray colours = le32({0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF});
    const QByteArray dib = le32({40, width, height}) + le16({1, bits}) +
                           le32({bits == 8 ? 1 : 2, codes.size(), 2835, 2835, 5, 0});
    const QByteArray file = bmpWithColours(dib, colours, codes);
    // The memory the picture's pixels take held other data just before: small blocks of every size are
    // filled and given back, so that the allocator hands them out again.
    {
        std::vector<std::unique_ptr<char[]>> blocks;
        for (std::size_t size = 1; size <= 1024; size += 4) {
            for (int i = 0; i < 8; ++i) {
                blocks.push_back(std::make_unique<char[]>(size));
                std::memset(blocks.back().get(), 0xA5, size);
            }
        }
    }
    try {
        const Picture picture = readPicture(PictureKind::Bitmap, file, QStringLiteral("rle.bmp"));
        QVERIFY2(error.isEmpty(), "a damaged run-length bitmap was read");
        QCOMPARE(picture.size(), QSize(width, std::abs(height)));
        QStringList indexes;
        for (int y = 0; y < picture.height(); ++y) {
            QString row;
            for (int x = 0; x < picture.width(); ++x) {
                row += QString::number(picture.image().pixelIndex(x, y), 16);
            }
            indexes << row;
        }
        QCOMPARE(indexes, rows);
    } catch (const Failure& failure) {
        QVERIFY2(!error.isEmpty() && failure.message().contains(error), qPrintable(failure.message()));
        QVERIFY(failure.message().contains(QStringLiteral("'rle.bmp'")));
    }
}

// The sides are 64-bit, so the products can be larger than an int holds. A side may be up to
// 32768, and the whole picture has a limit of its own.
void TestPictures::sizeLimits_data() {
    QTest::addColumn<qint64>("width");
    QTest::addColumn<qint64>("height");
    QTest::addColumn<bool>("taken");
    QTest::newRow("widest") << qint64(32768) << qint64(1) << true;
    QTest::newRow("one wider") << qint64(32769) << qint64(1) << false;
    QTest::newRow("tallest") << qint64(1) << qint64(32768) << true;
    // At three bytes a pixel this is 243000000 bytes, about 232 MiB. The next row's 270000000 are
    // about 257.5 MiB, just over the limit, with both sides well within theirs.
    QTest::newRow("just under 256 MiB") << qint64(9000) << qint64(9000) << true;
    QTest::newRow("over 256 MiB") << qint64(10000) << qint64(9000) << false;
    // Each side is allowed, but the product is 3 GiB, which does not fit a signed 32-bit number.
    // Computed in 32 bits it could come out negative and pass.
    QTest::newRow("sides at the limit, far too many bytes") << qint64(32768) << qint64(32768) << false;
    QTest::newRow("empty") << qint64(0) << qint64(0) << true;
    QTest::newRow("negative") << qint64(-1) << qint64(5) << false;
}

void TestPictures::sizeLimits() {
    QFETCH(qint64, width);
    QFETCH(qint64, height);
    QFETCH(bool, taken);
    bool threw = false;
    try {
        // The check returns nothing, so taken means that it did not throw. The path has folders in
        // it to show that the message quotes the bare file name.
        checkPictureSize(width, height, QStringLiteral("/some/where/big.png"));
    } catch (const Failure& failure) {
        threw = true;
        QVERIFY(failure.message().contains(QStringLiteral("'big.png'")));
    }
    QCOMPARE(!threw, taken);

    // Declared sizes beyond the limits are refused from the header, before anything is decoded.
    if (width == 32769) {
        // The width alone is too large here: 40000 x 10 pixels are about a megabyte. These two
        // checks do not depend on the row, so they are run in a single one.
        QVERIFY_THROWS_EXCEPTION(
            Failure, readPicture(PictureKind::Png, pngDeclaring(40000, 10), QStringLiteral("wide.png")));
        try {
            readPicture(PictureKind::Bitmap, bmpOf(dibHeader(100000, 100000, 24)),
                        QStringLiteral("huge.bmp"));
            QFAIL("a 100000 x 100000 bitmap was taken");
        } catch (const Failure& failure) {
            QVERIFY2(failure.message().contains(QStringLiteral("too large")), qPrintable(failure.message()));
        }
    }
}

// btn_loadImageClick does not return while its dialog is open. The choice is therefore queued
// first and runs inside the dialog's own event loop. An empty file name cancels the dialog.
void TestPictures::chooseInDialog(TMain& main, const QString& file) {
    QTimer::singleShot(0, &main, [&main, file] {
        QTRY_VERIFY(main.OpenPic->isVisible());
        if (file.isEmpty()) {
            main.OpenPic->reject();
        } else {
            main.OpenPic->selectFile(file);
            // QFileDialog keeps accept protected, so it is called by name through the meta-object.
            QMetaObject::invokeMethod(main.OpenPic, "accept");
        }
    });
    guarded([&] { main.btn_loadImageClick(); });
}

// The setup is a fixture's name, with "+invert" after it when the picture is inverted before the
// click; an empty one means that nothing was loaded.
void TestPictures::picking_data() {
    QTest::addColumn<QString>("setup"); // what the user did before the click
    QTest::addColumn<int>("button");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QString>("edit1");
    QTest::addColumn<QString>("error");
    QTest::newRow("red") << "dots.bmp" << int(Qt::LeftButton) << QPoint(0, 0) << "255"
                         << "";
    QTest::newRow("white") << "dots.bmp" << int(Qt::LeftButton) << QPoint(1, 0) << "16777215"
                           << "";
    QTest::newRow("black") << "dots.bmp" << int(Qt::LeftButton) << QPoint(0, 2) << "0"
                           << "";
    QTest::newRow("right button") << "dots.bmp" << int(Qt::RightButton) << QPoint(1, 1) << "65280"
                                  << "";
    QTest::newRow("middle button, blue") << "dots.bmp" << int(Qt::MiddleButton) << QPoint(3, 1) << "16711680"
                                         << "";
    QTest::newRow("before any load: white") << "" << int(Qt::LeftButton) << QPoint(100, 100) << "16777215"
                                            << "";
    // A metafile has no pixels of its own to read, so the click gives an error; the PNG in the
    // next row is refused in the same words.
    QTest::newRow("metafile cannot be picked from")
        << "gdi-clipart.wmf" << int(Qt::LeftButton) << QPoint(50, 40) << "0"
        << "Can only modify an image if it contains a bitmap";
    QTest::newRow("PNG cannot be picked from") << "dots.png" << int(Qt::LeftButton) << QPoint(0, 0) << "0"
                                               << "Can only modify an image if it contains a bitmap";
    // The area is still 8 x 6 after the invert, so (2, 2) is on it, but the bitmap is now 0 x 0.
    // The result is 4294967295, all 32 bits set, which no 24-bit colour can equal.
    QTest::newRow("after inverting a JPEG: outside the empty bitmap")
        << "photo.JPG+invert" << int(Qt::LeftButton) << QPoint(2, 2) << "4294967295"
        << "";
}

void TestPictures::picking() {
    QFETCH(QString, setup);
    QFETCH(int, button);
    QFETCH(QPoint, at);
    QFETCH(QString, edit1);
    QFETCH(QString, error);
    platform::fake::FakeSystem fake;
    TMain main(fake);
    // Counted before anything else happens, so the check at the end can show that the log has not
    // grown.
    const std::size_t registrations = fake.log().size(); // the hotkeys, registered at creation
    main.show();
    if (!setup.isEmpty()) {
        // Takes what stands before the plus sign; a name without one is taken whole.
        chooseInDialog(main, fixture(setup.section(QLatin1Char('+'), 0, 0)));
        QVERIFY(m_errors.isEmpty());
        QCOMPARE(main.pic_Image->size(), main.loadedPicture().size()); // the area took the picture's size
    }
    const QSize areaBefore = main.pic_Image->size();
    if (setup.endsWith(QLatin1String("+invert"))) {
        main.btn_InvertClick();
        QCOMPARE(main.pic_Image->size(), areaBefore); // an invert only repaints
    }
    // The point is in the area's own coordinates. They match the picture's pixels because the area
    // has taken the picture's size.
    pressAt(main.pic_Image, Qt::MouseButton(button), at);
    QCOMPARE(main.Edit1->text(), edit1);
    QCOMPARE(m_errors, error.isEmpty() ? QStringList() : QStringList{error});
    if (setup.isEmpty()) {
        QVERIFY(main.loadedPicture().isEmpty()); // the white bitmap is the area's, not a loaded picture
        // With no picture loaded, a start must be refused with one message and without a call to
        // the system, even though the area shows white and a colour has just been picked from it.
        guarded([&] { main.StartDrawing(); });
        QCOMPARE(m_errors.size(), 1);
        QCOMPARE(fake.log().size(), registrations); // nothing clicked
    }
}

void TestPictures::inverting_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("times");
    QTest::addColumn<QSize>("size"); // of the bitmap afterwards
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<quint32>("index");
    // Each colour byte becomes 255 minus itself, so the index becomes 16777215 minus itself:
    // 16777215 - 255 = 16776960.
    QTest::newRow("red becomes cyan") << "dots.bmp" << 1 << QSize(4, 3) << QPoint(0, 0) << quint32(16776960);
    QTest::newRow("black becomes white")
        << "dots8.bmp" << 1 << QSize(4, 3) << QPoint(0, 2) << quint32(16777215);
    QTest::newRow("twice gives it back")
        << "dots8.bmp" << 2 << QSize(4, 3) << QPoint(3, 1) << quint32(16711680);
    // A picture that is not a bitmap is replaced, not converted: the result is a bitmap of 0 x 0,
    // and any point picked from it lies outside.
    QTest::newRow("a JPEG becomes an empty bitmap")
        << "photo.JPG" << 1 << QSize(0, 0) << QPoint(0, 0) << quint32(0xFFFFFFFF);
    QTest::newRow("a PNG becomes an empty bitmap")
        << "dots.png" << 1 << QSize(0, 0) << QPoint(0, 0) << quint32(0xFFFFFFFF);
    QTest::newRow("no picture becomes an empty bitmap")
        << "" << 1 << QSize(0, 0) << QPoint(0, 0) << quint32(0xFFFFFFFF);
}

void TestPictures::inverting() {
    QFETCH(QString, file);
    QFETCH(int, times);
    QFETCH(QSize, size);
    QFETCH(QPoint, at);
    QFETCH(quint32, index);
    platform::fake::FakeSystem fake;
    TMain main(fake);
    QImage original;
    if (!file.isEmpty()) {
        main.loadPictureFile(fixture(file));
        // Brought to 24 bits because inverting leaves the bitmap in that format. The palette
        // picture dots8.bmp, as loaded, would not compare equal even with the same colours.
        original = main.loadedPicture().image().convertToFormat(QImage::Format_RGB888);
    }
    main.pic_Image->setAutoSize(false);
    main.pic_Image->setAutoSize(true);
    // Read after auto-size has been switched on again, so the area's later size is compared with
    // one taken while auto-size was in force.
    const QSize area = main.pic_Image->size();
    for (int i = 0; i < times; ++i) {
        main.btn_InvertClick();
    }
    QVERIFY(main.loadedPicture().isBitmap());
    QCOMPARE(main.loadedPicture().size(), size);
    QCOMPARE(main.pic_Image->size(), area);           // the area keeps its size
    QCOMPARE(main.pic_Image->picture().size(), size); // and shows the new bitmap
    QCOMPARE(pickColour(main.loadedPicture(), at), index);
    if (times == 2) {
        QCOMPARE(main.loadedPicture().image(), original);
    }
}

void TestPictures::invertChangesColourBytesOnlyNotRowPadding() {
    QImage bitmap = imageOf({"RGB", "KC."});
    // QImage rounds each line up to a multiple of four bytes: 3 pixels * 3 bytes = 9, and so 12.
    // Without padding the test would have nothing to look at.
    QCOMPARE(bitmap.bytesPerLine(), 12); // 9 colour bytes and 3 of padding
    for (int row = 0; row < 2; ++row) {
        // The marker shows a mistake clearly: inverted, AB would become 54. An invert that ran
        // over bytesPerLine and not over the width would do that.
        std::memset(bitmap.scanLine(row) + 9, 0xAB, 3);
    }
    InvertBitmap(bitmap);
    for (int row = 0; row < 2; ++row) {
        const uchar* line = bitmap.constScanLine(row);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(line + 9), 3), QByteArray(3, char(0xAB)));
    }
    QCOMPARE(colourIndex(bitmap.pixel(0, 0)), 16776960u); // red to cyan
    QCOMPARE(colourIndex(bitmap.pixel(2, 1)), 0u);        // white to black
    // A 32-bit bitmap is converted to 24 bits first.
    QImage wide(2, 1, QImage::Format_ARGB32);
    wide.fill(colourOf(255));
    // The bitmap is replaced in the caller's variable, which is why the format is read from the
    // same variable afterwards.
    InvertBitmap(wide);
    QCOMPARE(wide.format(), QImage::Format_RGB888);
    QCOMPARE(colourIndex(wide.pixel(1, 0)), 16776960u);
}

void TestPictures::dialogListsEveryFormatAndPreviews() {
    OpenPictureDialog dialog;
    // The first filter joins the extensions of the nine after it, in the same order, so a new
    // format has to appear in both places.
    QCOMPARE(
        dialog.nameFilters(),
        QStringList({"All (*.bmp *.ico *.wmf *.emf *.jpeg *.jpg *.gif *.ani *.png)", "Bitmaps (*.bmp)",
                     "Icons (*.ico)", "Metafiles (*.wmf)", "Enhanced Metafiles (*.emf)",
                     "JPEG Image File (*.jpeg)", "JPEG Image File (*.jpg)", "CompuServe GIF Image (*.gif)",
                     "ANI Image (*.ani)", "Portable Network Graphics (*.png)"}));
    // The fixtures' folder comes from the environment, which has to be set before the test is run.
    dialog.setDirectory(qEnvironmentVariable("MURIVO_FIXTURES"));
    dialog.show();
    // The file whose extension is in capitals is offered too.
    auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
    // Qt's own file dialog has a child of this name. A native desktop dialog would have none, and
    // the test could not look inside it.
    QVERIFY(list != nullptr);
    QStringList offered;
    // The file list is filled in the background, so the names are read again at each try. The
    // assignment stands inside the condition so that the last list read is kept for the checks
    // below.
    QTRY_VERIFY_WITH_TIMEOUT((offered =
                                  [&] {
                                      QStringList names;
                                      const QModelIndex root = list->rootIndex();
                                      for (int r = 0; r < list->model()->rowCount(root); ++r) {
                                          names << list->model()->index(r, 0, root).data().toString();
                                      }
                                      return names;
                                  }())
                                 .contains(QStringLiteral("photo.JPG")),
                             5000);
    QVERIFY(offered.contains(QStringLiteral("dots.ani")));
    // A script lies in the same folder and must be hidden by the filter.
    QVERIFY(!offered.contains(QStringLiteral("make_fixtures.py")));
    // Selecting a file shows its picture and size in the preview pane.
    const QModelIndex root = list->rootIndex();
    for (int r = 0; r < list->model()->rowCount(root); ++r) {
        if (list->model()->index(r, 0, root).data().toString() == QLatin1String("photo.JPG")) {
            list->setCurrentIndex(list->model()->index(r, 0, root)); // as a click on it does
        }
    }
    auto* size = dialog.findChild<QLabel*>(QStringLiteral("OpenPicPreviewSize"));
    auto* image = dialog.findChild<QLabel*>(QStringLiteral("OpenPicPreviewImage"));
    QTRY_COMPARE(size->text(), QStringLiteral("8 x 6"));
    QVERIFY(!image->pixmap().isNull());
    dialog.selectFile(fixture(QStringLiteral("make_fixtures.py")));
    // A file that is no picture must clear the preview's text, or the size of the last picture
    // would seem to belong to it.
    QTRY_COMPARE(size->text(), QString());
    dialog.reject();
}

void TestPictures::dialogFitsNamesSizesAndPreviewAndReopensInTheLastFolder() {
    QTemporaryDir dir;
    const QString longName = QStringLiteral("a rather long name of a picture taken on a holiday.png");
    QVERIFY(imageOf({"RGB"}).save(dir.filePath(longName), "PNG"));
    QFile big(dir.filePath(QStringLiteral("ninety-three kilobytes.bmp")));
    // 93 * 1024 + 512 = 95744 bytes, 93.5 KiB, to give the size column a text of some length. The
    // contents are no picture, and nothing here opens the file as one.
    QVERIFY(big.open(QIODevice::WriteOnly) && big.write(QByteArray(93 * 1024 + 512, 'x')) > 0);
    big.close();
    OpenPictureDialog dialog;
    dialog.setDirectory(dir.path());
    dialog.setViewMode(QFileDialog::Detail);
    // The user looks at the list, then types the picture's whole path into the name box and opens it.
    bool typed = false;
    QStringList cut;
    QTimer user;
    // execute does not return while the dialog is open, so a timer plays the user: it looks every
    // 20 ms until the dialog is visible and both files are listed, then acts once.
    connect(&user, &QTimer::timeout, this, [&] {
        auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        if (typed || !dialog.isVisible() || details == nullptr ||
            details->model()->rowCount(details->rootIndex()) < 2) {
            return;
        }
        // Set before the wait, not after it: qWait runs the event loop, so the timer fires again
        // during it and would otherwise start a second pass.
        typed = true;
        QTest::qWait(100);
        // Every name, size and the preview fit: no column is narrower than its texts.
        for (int column : {0, 1, 2}) {
            // QTreeView makes sizeHintForColumn protected, while its base class has it public,
            // hence the cast.
            const int needed = static_cast<QAbstractItemView*>(details)->sizeHintForColumn(column);
            if (details->header()->sectionSize(column) < needed) {
                // Faults are gathered and checked after execute returns. A QVERIFY here would
                // leave just this lambda, and the dialog would stay open with nobody to close it.
                cut << QStringLiteral("column %1: %2 < %3")
                           .arg(column)
                           .arg(details->header()->sectionSize(column))
                           .arg(needed);
            }
        }
        const auto* preview = dialog.findChild<QWidget*>(QStringLiteral("OpenPicPreview"));
        // The preview's place is translated to the dialog's coordinates first, since its own are
        // relative to its parent.
        if (!dialog.rect().contains(QRect(preview->mapTo(&dialog, QPoint(0, 0)), preview->size()))) {
            cut << QStringLiteral("the preview");
        }
        dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(dir.filePath(longName));
        // Queued, so the dialog closes after this handler has returned and not while it is still
        // running.
        QMetaObject::invokeMethod(&dialog, "accept", Qt::QueuedConnection);
    });
    user.start(20);
    // A dialog that fell back on the working folder would now open in the wrong place, so the
    // checks on the reopened dialog would notice it.
    QDir::setCurrent(QDir::tempPath()); // the working folder is elsewhere
    QCOMPARE(dialog.execute(), dir.filePath(longName));
    user.stop();
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    // Opened again: in the folder of that picture, its name in the name box.
    dialog.setDirectory(QDir::homePath());
    QString shownFolder;
    QString shownName;
    // The folder and name are read while the dialog is open, and rejecting it lets execute return.
    // The checks wait until then, for the same reason as above.
    QTimer::singleShot(200, &dialog, [&] {
        shownFolder = dialog.directory().absolutePath();
        shownName = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        dialog.reject();
    });
    // A cancelled dialog gives an empty path, although a name stood in its box.
    QCOMPARE(dialog.execute(), QString());
    QCOMPARE(shownFolder, QDir(dir.path()).absolutePath());
    QCOMPARE(shownName, longName);
}

int main(int argc, char** argv) {
    // Must come before the QApplication, which picks its platform plugin when it is created. With
    // offscreen the tests need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Murivo"));
    TestPictures test;
    // The result is the number of failed tests, so the program's exit code is 0 when all of them
    // pass.
    return QTest::qExec(&test, argc, argv);
}

#include "test_pictures.moc"
