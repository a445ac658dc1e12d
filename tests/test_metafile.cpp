// The Windows metafile and enhanced metafile players: what everyday clip-art draws, the natural size, the
// mapping modes, the device-context state, and files from anywhere that must fail cleanly.
#include "failure/Failure.h"
#include "picture/PictureFormats.h"
#include "picture/metafile/Metafiles.h"
#include "tests/support/Fixtures.h"
#include "tests/support/MetafileFixtures.h"
#include "tests/support/MetafileWriter.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTest>
#include <QtEndian>

#include <functional>

using namespace murivo;
using namespace murivo::test;

namespace {

// Builds Windows metafiles (WMF) and enhanced metafiles (EMF) in memory, plays them through the
// two readers and checks single pixels and colour counts in the returned images. A slot whose name
// ends in _data fills a table, and Qt Test runs the slot of the same name once per row, fetching
// each column by its name and type. The helpers at the top do the reading and the counting, and
// their comparisons are exact, so a blended colour matches neither of its parents. The tests share
// no state: each writer, picture and expectation is local to its slot or row. The last tests load
// fixture files instead and skip when MURIVO_FIXTURES is empty, while main selects the offscreen
// platform and then creates the application that fonts depend on.
QRgb rgbAt(const QImage& image, int x, int y) {
    // pixel() of an opaque image carries 0xFF in the alpha byte. The mask drops it, so that
    // 0xFFC0C0C0 equals an expected colour written as 0xC0C0C0.
    return image.pixel(x, y) & 0xFFFFFF;
}

// Counts exact matches of one colour. QRect's bottom() and right() are the last row and column
// inside the rectangle, hence the <= in both loops.
int countOf(const QImage& image, QRgb colour, QRect area) {
    int n = 0;
    // Clipping keeps pixel() inside the image whatever area a test passes. An area wholly outside
    // becomes empty, its loops do not run and the count is 0.
    area = area.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            n += rgbAt(image, x, y) == colour ? 1 : 0;
        }
    }
    return n;
}

// Subtracts the matches inside the allowed rectangle from those in the whole image. Both counts
// are clipped to the image, so the result cannot be negative; 0 means that nothing was drawn
// astray.
int countOutside(const QImage& image, QRgb colour, QRect allowed) {
    return countOf(image, colour, image.rect()) - countOf(image, colour, allowed);
}

QImage readWmf(const QByteArray& data) {
    return readWindowsMetafile(data, QStringLiteral("test.wmf"));
}

QImage readEmf(const QByteArray& data) {
    return readEnhancedMetafile(data, QStringLiteral("test.emf"));
}

// Lets one table or loop serve both players. The flag must agree with the writer that made the
// data, as each reader accepts only its own header.
QImage read(const QByteArray& data, bool enhanced) {
    return enhanced ? readEmf(data) : readWmf(data);
}

// A placeable WMF at 96 units per inch: one unit is one pixel.
QByteArray pixelWmf(const WmfWriter& w, QSize size = QSize(200, 100)) {
    // The two-point QRect holds the size itself as right and bottom, because a placeable box is
    // given by its edges: 200 - 0 units at 96 per inch are 200 pixels, although QRect::width()
    // would say 201.
    return w.finishPlaceable(QRect(QPoint(0, 0), QPoint(size.width(), size.height())), 96);
}

} // namespace

// Qt Test finds the tests by introspection, so a test has to be a private slot, and its table has
// to be named exactly like it plus _data. A table without its partner would not run at all.
class TestMetafile : public QObject {
    Q_OBJECT
private slots:
    void wmfShapesDrawWithPensAndBrushes();
    void hatchedBrushLeavesBackground_data();
    void hatchedBrushLeavesBackground();
    void hatchStylesInBothPlayers_data();
    void hatchStylesInBothPlayers();
    void textLandsInItsBox_data();
    void textLandsInItsBox();
    void extTextOutOpaqueRectangleAndAdvances();
    void opaqueTextFillsItsCell();
    void emfTextRecords_data();
    void emfTextRecords();
    void bitmapsLandWhereTheRecordPutsThem_data();
    void bitmapsLandWhereTheRecordPutsThem();
    void alphaAndTransparentBlits_data();
    void alphaAndTransparentBlits();
    void emfShapesDrawWithPensAndBrushes();
    void unknownRecordsAreSkipped();
    void updateCpTextFollowsTheCurrentPosition();
    void boxesIncludeTheirEdgesInEmfOnly();
    void naturalSize_data();
    void naturalSize();
    void mappingPutsLogicalRectangles_data();
    void mappingPutsLogicalRectangles();
    void restoreDcRestoresThePen_data();
    void restoreDcRestoresThePen();
    void newObjectsTakeTheLowestFreeSlot();
    void unsupportedObjectsTakeASlot();
    void stockObjects_data();
    void stockObjects();
    void clipping_data();
    void clipping();
    void paths_data();
    void paths();
    void pieRunsInTheArcDirection_data();
    void pieRunsInTheArcDirection();
    void rop2_data();
    void rop2();
    void emfPlusRecordsAreSkipped();
    void emptyMetafileIsWhite_data();
    void emptyMetafileIsWhite();
    void hostileInputs_data();
    void hostileInputs();
    void messagesNameTheFileOnly();
    void committedFixturesLoad_data();
    void committedFixturesLoad();
    void matchesGdiPlayback_data();
    void matchesGdiPlayback();
    void gdiRecordedTextLandsInItsBox_data();
    void gdiRecordedTextLandsInItsBox();
};

// The numbers given to selectObject are WMF slots, handed out in order of creation: null pen 0,
// red brush 1, blue pen 2, green brush 3, yellow brush 4. Inserting another object early in the
// list shifts every later number.
void TestMetafile::wmfShapesDrawWithPensAndBrushes() {
    WmfWriter w;
    w.createPen(psNull, 0, black).selectObject(0);
    w.createBrush(bsSolid, red).selectObject(1);
    w.rectangle(10, 10, 50, 50);
    w.createPen(psSolid, 1, blue).selectObject(2);
    w.createBrush(bsSolid, green).selectObject(3);
    w.rectangle(60, 10, 100, 50);
    // Only the brush changes here. The blue pen in slot 2 stays current, so the ellipse and the
    // triangle below get blue outlines.
    w.createBrush(bsSolid, yellow).selectObject(4);
    w.ellipse(110, 10, 190, 90);
    w.polygon({{10, 60}, {90, 60}, {50, 95}});
    const QImage image = readWmf(pixelWmf(w));

    QCOMPARE(image.size(), QSize(200, 100));
    // The red rectangle: filled, no outline (a null pen), white around it.
    QCOMPARE(rgbAt(image, 30, 30), red);
    // The corner pixel belongs to the fill even without an outline, so a null pen must not shrink
    // the rectangle.
    QCOMPARE(rgbAt(image, 10, 10), red);
    QCOMPARE(rgbAt(image, 5, 5), white);
    QCOMPARE(rgbAt(image, 55, 30), white);
    // Black is the colour given to the null pen, so one black pixel would mean that the style was
    // ignored. The area ends at 57, before the blue box and the triangle, which both start at 60.
    QCOMPARE(countOf(image, black, QRect(0, 0, 58, 58)), 0);
    QCOMPARE(countOf(image, blue, QRect(0, 0, 58, 58)), 0);
    // The green one has a blue outline on its edges, which GDI draws inside the box.
    QCOMPARE(rgbAt(image, 60, 10), blue);
    // The box runs from 60 to 100 across and 10 to 50 down with its right and bottom edges left
    // out, so (99, 49) is its last pixel and (100, 50) below is already background.
    QCOMPARE(rgbAt(image, 99, 49), blue);
    QCOMPARE(rgbAt(image, 80, 10), blue);
    QCOMPARE(rgbAt(image, 80, 30), green);
    QCOMPARE(rgbAt(image, 100, 50), white);
    // The ellipse: yellow inside, outline at its extreme points, corners of its box white.
    QCOMPARE(rgbAt(image, 150, 50), yellow);
    QCOMPARE(rgbAt(image, 110, 50), blue);
    // The ellipse has its centre at (150, 50) and a radius of 40. This point is 38 away both ways,
    // and 38² + 38² = 2888 exceeds 40² = 1600, so it lies outside the curve.
    QCOMPARE(rgbAt(image, 112, 12), white);
    // The triangle: yellow inside its outline, white beside it.
    QCOMPARE(rgbAt(image, 50, 70), yellow);
    // At y = 90 the triangle's left side has reached x = 10 + 40 * 30 / 35, about 44, so x = 15 is
    // well to the left of it.
    QCOMPARE(rgbAt(image, 15, 90), white);
}

// The gaps column is the colour expected between the lines. The background colour is yellow in
// both rows, so a player that ignored the mode would fail the first one.
void TestMetafile::hatchedBrushLeavesBackground_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QRgb>("gaps");
    QTest::newRow("transparent: the picture shows between the lines") << transparent << white;
    QTest::newRow("opaque: the background colour fills the gaps") << opaque << yellow;
}

void TestMetafile::hatchedBrushLeavesBackground() {
    QFETCH(int, mode);
    QFETCH(QRgb, gaps);
    WmfWriter w;
    w.setBkMode(mode).setBkColour(yellow);
    w.createPen(psNull, 0, black).selectObject(0);
    w.createBrush(bsHatched, red, hsCross).selectObject(1);
    w.rectangle(10, 10, 90, 90);
    const QImage image = readWmf(pixelWmf(w, QSize(100, 100)));
    // Keeps ten pixels clear of the rectangle's edges, which leaves 60 x 60 = 3600 pixels of pure
    // pattern.
    const QRect inside(20, 20, 60, 60);
    const int lines = countOf(image, red, inside);
    const int spaces = countOf(image, gaps, inside);
    // The two minimums tell a hatch from a solid fill or an empty one, without fixing the spacing
    // of the lines.
    QVERIFY2(lines > 300 && spaces > 1500,
             qPrintable(QStringLiteral("%1 line, %2 gap pixels").arg(lines).arg(spaces)));
    // The two counts must add up to all 3600 pixels, so a third colour, such as a blend from
    // smoothed line edges, fails here.
    QCOMPARE(lines + spaces, inside.width() * inside.height());
    QCOMPARE(rgbAt(image, 5, 5), white);
}

void TestMetafile::hatchStylesInBothPlayers_data() {
    // GDI's six hatch styles; a brush record naming any other draws solid in its colour, in either
    // player, whatever the number (Windows itself makes solid brushes of the styles 6 to 11).
    QTest::addColumn<quint32>("hatch");
    // The words in this column choose the branch taken in the test, so they must match the strings
    // compared there letter for letter. A word that matches none is treated as crossed lines.
    QTest::addColumn<QString>("lines");
    QTest::newRow("HS_HORIZONTAL") << 0u << "horizontal";
    QTest::newRow("HS_VERTICAL") << 1u << "vertical";
    QTest::newRow("HS_FDIAGONAL") << 2u << "down to the right";
    QTest::newRow("HS_BDIAGONAL") << 3u << "up to the right";
    QTest::newRow("HS_CROSS") << 4u << "horizontal and vertical";
    QTest::newRow("HS_DIAGCROSS") << 5u << "both diagonals";
    QTest::newRow("6") << 6u << "solid";
    QTest::newRow("99") << 99u << "solid";
    QTest::newRow("100") << 100u << "solid";
    QTest::newRow("65535") << 65535u << "solid";
    QTest::newRow("65536 (EMF only)") << 65536u << "solid";
    QTest::newRow("2^31 (EMF only)") << 0x80000000u << "solid";
    QTest::newRow("2^32 - 1 (EMF only)") << 0xFFFFFFFFu << "solid";
}

// Recognises a hatch by its symmetry instead of its exact bitmap. A pattern of parallel lines
// looks the same when moved one pixel along the lines, and different when moved any other way.
void TestMetafile::hatchStylesInBothPlayers() {
    QFETCH(quint32, hatch);
    QFETCH(QString, lines);
    for (const bool enhanced : {false, true}) {
        if (!enhanced && hatch > 0xFFFF) {
            continue; // a WMF brush record holds 16 bits
        }
        QImage image;
        if (enhanced) {
            // An EMF record names the handle it creates, here 1, whereas a WMF object takes the
            // next free slot, starting at 0. The two branches therefore use different numbers for
            // the same brush.
            EmfWriter w(QSize(100, 100));
            w.setBkMode(transparent).selectObject(stock | 8); // NULL_PEN
            // The cast keeps the 32 bits unchanged, so 0xFFFFFFFF is passed on as -1 and comes out
            // of a 32-bit field as the same number.
            w.createBrush(1, bsHatched, red, int(hatch)).selectObject(1);
            w.rectangle(0, 0, 100, 100);
            image = readEmf(w.finish());
        } else {
            WmfWriter w;
            w.setBkMode(transparent);
            w.createPen(psNull, 0, black).selectObject(0);
            w.createBrush(bsHatched, red, int(hatch)).selectObject(1);
            w.rectangle(0, 0, 100, 100);
            image = readWmf(pixelWmf(w, QSize(100, 100)));
        }
        const char* player = enhanced ? "EMF" : "WMF";
        const QRect inside(10, 10, 80, 80);
        const int painted = countOf(image, red, inside);
        // Both gap and line must be pure colours: in transparent mode over a white picture, red
        // and white together have to make up all 6400 pixels.
        QCOMPARE(painted + countOf(image, white, inside), inside.width() * inside.height());
        if (lines == QLatin1String("solid")) {
            QVERIFY2(painted == inside.width() * inside.height(), player);
            continue;
        }
        // For a true hatch the red share must lie between 200 and 4400 of the 6400 pixels. That
        // rules out a brush that drew nothing and one that fell back to solid.
        QVERIFY2(painted > 200 && painted < inside.width() * inside.height() - 2000, player);
        // Which ways the pattern repeats itself: along rows, columns and diagonals.
        bool rows = true;
        // Each flag starts true and is cleared by the first pair of neighbours that differ.
        // Horizontal lines keep only rows, since a pixel there equals the one to its right.
        bool columns = true;
        bool down = true;
        bool up = true;
        // The loops stop before the last row and column so that x + 1 and y + 1 stay within the
        // sampled square. y - 1 reaches row 9, which the rectangle also covers since it starts at
        // 0.
        for (int y = inside.top(); y < inside.bottom(); ++y) {
            for (int x = inside.left(); x < inside.right(); ++x) {
                const QRgb here = rgbAt(image, x, y);
                rows = rows && here == rgbAt(image, x + 1, y);
                columns = columns && here == rgbAt(image, x, y + 1);
                down = down && here == rgbAt(image, x + 1, y + 1);
                // Image rows grow downwards, so the neighbour up and to the right is at y - 1. For
                // a line rising to the right, that neighbour continues the same line.
                up = up && here == rgbAt(image, x + 1, y - 1);
            }
        }
        const QString seen = QStringLiteral("%1: rows %2, columns %3, down %4, up %5")
                                 .arg(QLatin1String(player))
                                 .arg(rows)
                                 .arg(columns)
                                 .arg(down)
                                 .arg(up);
        // QVERIFY2 returns from the function it stands in, which is this lambda. A mismatch is
        // recorded as a failure of the test, but the loop over the players carries on.
        const auto expect = [&](bool r, bool c, bool d, bool u) {
            QVERIFY2(rows == r && columns == c && down == d && up == u, qPrintable(seen));
        };
        if (lines == QLatin1String("horizontal")) {
            expect(true, false, false, false);
        } else if (lines == QLatin1String("vertical")) {
            expect(false, true, false, false);
        } else if (lines == QLatin1String("down to the right")) {
            expect(false, false, true, false);
        } else if (lines == QLatin1String("up to the right")) {
            expect(false, false, false, true);
        } else {
            // Crossed lines repeat no way everywhere; they are lines of both ways at once.
            expect(false, false, false, false);
            // A cross has at least one row and one column that are red all the way; crossed
            // diagonals cannot fill both. This separates the two styles that the four flags cannot
            // tell apart.
            int fullRows = 0;
            int fullColumns = 0;
            // One index serves for rows and columns because the square starts at 10 both ways and
            // is as wide as it is high.
            for (int i = inside.left(); i < inside.right(); ++i) {
                fullRows += countOf(image, red, QRect(inside.left(), i, inside.width(), 1)) == inside.width();
                fullColumns +=
                    countOf(image, red, QRect(i, inside.top(), 1, inside.height())) == inside.height();
            }
            // The comparison works in both directions: the upright cross must have full rows and
            // columns, and the diagonal one must not have both.
            QVERIFY2((lines == QLatin1String("horizontal and vertical")) == (fullRows > 0 && fullColumns > 0),
                     qPrintable(seen));
        }
    }
}

void TestMetafile::textLandsInItsBox_data() {
    // The numbers are Windows' text alignment flags: 0 is left and top, 2 right, 6 centre, 8
    // bottom and 24 baseline. They combine with a bitwise or.
    QTest::addColumn<int>("align");
    QTest::addColumn<QPoint>("reference");
    QTest::addColumn<QRect>("allowed");
    QTest::newRow("top left") << 0 << QPoint(20, 20) << QRect(QPoint(19, 19), QPoint(110, 50));
    // With right alignment the reference x of 150 is where the text ends, so the box runs
    // leftwards from 151, which leaves one pixel of tolerance.
    QTest::newRow("right") << 2 << QPoint(150, 20) << QRect(QPoint(60, 19), QPoint(151, 50));
    // The reference y of 60 is the bottom of the character cell here, so the letters stand above
    // it and the box ends exactly there.
    QTest::newRow("bottom") << 8 << QPoint(20, 60) << QRect(QPoint(19, 29), QPoint(110, 60));
    // The box reaches 45 pixels to either side of x = 100 for the centring. It ends at the
    // baseline, y = 50, because the letter H has no part below it.
    QTest::newRow("baseline centre") << (24 | 6) << QPoint(100, 50) << QRect(QPoint(55, 20), QPoint(145, 50));
}

// Plays the same text through both players and expects the same box from each. The boxes are loose
// enough to allow for small differences in font metrics.
void TestMetafile::textLandsInItsBox() {
    QFETCH(int, align);
    QFETCH(QPoint, reference);
    QFETCH(QRect, allowed);
    for (const bool enhanced : {false, true}) {
        QByteArray data;
        if (enhanced) {
            EmfWriter w(QSize(200, 100));
            // A negative height asks for the size of the characters themselves and not of the
            // whole cell. At 24 pixels an Arial H advances about 17, so the three take about 52.
            w.createFont(1, -24, QStringLiteral("Arial")).selectObject(1);
            w.setTextColour(red).setBkMode(transparent).setTextAlign(align);
            w.extTextOutW(reference, QStringLiteral("HHH"));
            data = w.finish();
        } else {
            WmfWriter w;
            w.createFont(-24, "Arial").selectObject(0);
            w.setTextColour(red).setBkMode(transparent).setTextAlign(align);
            w.textOut(reference.x(), reference.y(), "HHH");
            data = pixelWmf(w);
        }
        const QImage image = read(data, enhanced);
        // Only pixels of the full text colour count, so smoothed edges add nothing. More than 60
        // shows that letters were drawn; the next check shows that none of that red fell
        // elsewhere.
        QVERIFY2(countOf(image, red, allowed) > 60, enhanced ? "EMF" : "WMF");
        QCOMPARE(countOutside(image, red, allowed), 0);
    }
}

void TestMetafile::extTextOutOpaqueRectangleAndAdvances() {
    // ETO_OPAQUE fills its rectangle with the background colour; the advances spread the characters.
    WmfWriter w;
    w.createFont(-24, "Arial").selectObject(0);
    // The background mode is transparent on purpose. The yellow found below can then come only
    // from the rectangle option, not from text painting its own cell.
    w.setTextColour(red).setBkColour(yellow).setBkMode(transparent);
    // The option 0x2 is ETO_OPAQUE. The first advance of 100 puts the second letter at x = 120,
    // while the last one, 10, only says where further text would begin.
    w.extTextOut(20, 20, "II", 0x2, QRect(QPoint(10, 10), QPoint(190, 60)), {100, 10});
    const QImage image = readWmf(pixelWmf(w));
    QCOMPARE(rgbAt(image, 12, 12), yellow);
    // The rectangle's edges are 190 and 60, so this point two pixels inside its far corner shows
    // that the fill spans the whole width and height.
    QCOMPARE(rgbAt(image, 188, 58), yellow);
    QCOMPARE(rgbAt(image, 100, 70), white);
    QVERIFY(countOf(image, red, QRect(18, 18, 20, 30)) > 10);  // the first I
    QVERIFY(countOf(image, red, QRect(118, 18, 20, 30)) > 10); // the second, 100 further on
    // Covers x from 45 to 109, between the two letters. Red here would mean that the advances were
    // ignored and the font's own spacing used.
    QCOMPARE(countOf(image, red, QRect(45, 10, 65, 60)), 0);   // nothing between them

    EmfWriter e(QSize(200, 100));
    e.createFont(1, -24, QStringLiteral("Arial")).selectObject(1);
    e.setTextColour(red).setBkMode(transparent);
    // No option and no rectangle are given, so this half checks the advances alone, this time from
    // an EMF record.
    e.extTextOutW(QPoint(20, 20), QStringLiteral("II"), 0, {}, {100, 10});
    const QImage enhanced = readEmf(e.finish());
    QVERIFY(countOf(enhanced, red, QRect(18, 18, 20, 30)) > 10);
    QVERIFY(countOf(enhanced, red, QRect(118, 18, 20, 30)) > 10);
    QCOMPARE(countOf(enhanced, red, QRect(45, 10, 65, 60)), 0);
}

void TestMetafile::opaqueTextFillsItsCell() {
    // In the OPAQUE background mode the text's cell (its advance by ascent plus descent) takes the
    // background colour; nothing else does.
    WmfWriter w;
    w.createFont(-24, "Arial").selectObject(0);
    w.setTextColour(red).setBkColour(yellow).setBkMode(opaque);
    w.textOut(20, 20, "HHH");
    const QImage image = readWmf(pixelWmf(w));
    const QRect cell(QPoint(20, 20), QPoint(110, 50));
    // The area is 40 x 25 = 1000 pixels over the first letters. More than 300 of them must be
    // background, which text drawn without its cell would not give.
    QVERIFY(countOf(image, yellow, QRect(20, 20, 40, 25)) > 300);
    QVERIFY(countOf(image, red, cell) > 60);
    // The cell is a generous upper bound for three letters, up to x = 110 and y = 50. Yellow
    // beyond it would mean that more than the text's cell was filled.
    QCOMPARE(countOutside(image, yellow, cell), 0);
    // One pixel inside the cell's corner, above the top of the letters, so it shows the cell being
    // filled and not merely the gaps inside the letters. The point after it, at x = 19, lies just
    // to the left.
    QCOMPARE(rgbAt(image, 21, 21), yellow);
    QCOMPARE(rgbAt(image, 19, 30), white);
}

void TestMetafile::emfTextRecords_data() {
    // "HHH" at (20, 20), top left, through each of the other EMF text records.
    QTest::addColumn<quint32>("type");
    QTest::addColumn<QByteArray>("params");
    // Writes the three letters as 16-bit units, 6 bytes, and pads them because the size of an EMF
    // record is a multiple of 4.
    const auto utf16 = [](Bytes& b) { b.u16('H').u16('H').u16('H').pad(4); };
    Bytes extA; // bounds, graphics mode, scales, EMRTEXT with the string at 76
    // The string's offset counts from the start of the record, including the 8 bytes of type and
    // size that are not in this buffer: 8 + 16 bounds + 4 mode + 8 scales + 40 text header = 76.
    extA.i32(0).i32(0).i32(-1).i32(-1).u32(1).f32(1).f32(1).i32(20).i32(20).u32(3).u32(76).u32(0);
    extA.i32(0).i32(0).i32(0).i32(0).u32(0).raw("HHH").pad(4);
    QTest::newRow("ExtTextOutA") << quint32(83) << extA.data();
    Bytes small8; // ETO_NO_RECT | ETO_SMALL_CHARS
    // Without a rectangle the characters follow the two scales directly. A player that expected
    // one anyway would read the letters as coordinates.
    small8.i32(20).i32(20).u32(3).u32(0x300).u32(1).f32(1).f32(1).raw("HHH").pad(4);
    QTest::newRow("SmallTextOut, 8-bit") << quint32(108) << small8.data();
    Bytes small16; // a rectangle, then 16-bit characters
    // Options of 0 mean that a rectangle of four values is present, even though it is empty, and
    // that the characters are 16 bits wide. The string then starts 16 bytes later than in the
    // 8-bit form.
    small16.i32(20).i32(20).u32(3).u32(0).u32(1).f32(1).f32(1).i32(0).i32(0).i32(0).i32(0);
    utf16(small16);
    QTest::newRow("SmallTextOut, 16-bit") << quint32(108) << small16.data();
    Bytes poly; // bounds, graphics mode, scales, one EMRTEXT with its string at 80
    // The extra count of texts moves everything 4 bytes on compared with a single text record, so
    // the string begins at 80 instead of 76.
    poly.i32(0).i32(0).i32(-1).i32(-1).u32(1).f32(1).f32(1).u32(1);
    poly.i32(20).i32(20).u32(3).u32(80).u32(0).i32(0).i32(0).i32(0).i32(0).u32(0);
    utf16(poly);
    QTest::newRow("PolyTextOutW") << quint32(97) << poly.data();
}

// Wraps each prepared parameter block in a record of its type. Font, colour and mode are set by
// ordinary records first, so a failing row points to how that text record is parsed.
void TestMetafile::emfTextRecords() {
    QFETCH(quint32, type);
    QFETCH(QByteArray, params);
    EmfWriter w(QSize(200, 100));
    w.createFont(1, -24, QStringLiteral("Arial")).selectObject(1).setTextColour(red).setBkMode(transparent);
    w.record(type, params);
    const QImage image = readEmf(w.finish());
    const QRect allowed(QPoint(19, 19), QPoint(110, 50));
    QVERIFY(countOf(image, red, allowed) > 60);
    QCOMPARE(countOutside(image, red, allowed), 0);
}

void TestMetafile::bitmapsLandWhereTheRecordPutsThem_data() {
    // Each draws two rows of the 2 x 4 picture into (20, 20, 40, 40): four 20-pixel squares.
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("enhanced");
    QTest::addColumn<QList<QRgb>>("quadrants"); // top left, top right, bottom left, bottom right
    // From top to bottom the picture's rows are red green, blue yellow, cyan magenta and black
    // white. Every pair of rows is different, so a flip or a wrong source row shows up in the
    // colours.
    const QImage picture = eightColours();
    const QRect destination(20, 20, 40, 40);
    const QList<QRgb> bottomRows{cyan, magenta, black, white};
    const QList<QRgb> topRows{red, green, blue, yellow};
    // StretchDIBits counts its source rectangle from the bottom row of the bitmap.
    QTest::newRow("WMF StretchDIB, 24 bits")
        << pixelWmf(WmfWriter().stretchDib(destination, QRect(0, 0, 2, 2), dib24(picture))) << false
        << bottomRows;
    // Counted from the bottom, source row 2 is the start of the upper half, so the first two rows
    // of the picture are expected. Eight bits per pixel also brings in a colour table.
    QTest::newRow("WMF StretchDIB, 8 bits")
        << pixelWmf(WmfWriter().stretchDib(destination, QRect(0, 2, 2, 2), dib8(picture))) << false
        << topRows;
    // The same source rectangle as in the first row, but with the bitmap stored top row first. Row
    // 0 is then the top one, and the expected half changes accordingly.
    QTest::newRow("WMF StretchDIB, top-down")
        << pixelWmf(WmfWriter().stretchDib(destination, QRect(0, 0, 2, 2), dib24(picture, true))) << false
        << topRows;
    // DIBStretchBlt counts from the top row, as a device context does.
    QTest::newRow("WMF DIBStretchBlt")
        << pixelWmf(WmfWriter().dibStretchBlt(destination, QRect(0, 2, 2, 2), dib24(picture))) << false
        << bottomRows;
    // Records that copy without scaling need a source as large as the destination. Each pixel
    // becomes a square of 20, and the default fast scaling repeats pixels, so the colours stay
    // pure.
    const QImage big = eightColours().scaled(40, 80);
    // The source point (0, 0) counts from the top, as in the stretching form, so the 40 rows
    // copied are the red, green, blue and yellow ones.
    QTest::newRow("WMF DIBBitBlt") << pixelWmf(WmfWriter().dibBitBlt(destination, QPoint(0, 0), dib24(big)))
                                   << false << topRows;
    // The source rectangle counts from the bottom row here, as for StretchDIB. The 80 is the
    // bitmap's full number of rows, of which the record draws the lower 40.
    QTest::newRow("WMF SetDIBitsToDevice")
        << pixelWmf(WmfWriter().setDibToDevice(QPoint(20, 20), QRect(0, 0, 40, 40), 80, dib24(big))) << false
        << bottomRows;
    // The EMF record counts its source rows from the bottom just like the WMF one, so starting at
    // row 2 gives the upper half.
    QTest::newRow("EMF StretchDIBits")
        << EmfWriter(QSize(200, 100)).stretchDibits(destination, QRect(0, 2, 2, 2), dib24(picture)).finish()
        << true << topRows;
    QTest::newRow("EMF StretchDIBits, 8 bits")
        << EmfWriter(QSize(200, 100)).stretchDibits(destination, QRect(0, 0, 2, 2), dib8(picture)).finish()
        << true << bottomRows;
    // EMF's BitBlt counts from the top, so the same bitmap that StretchDIBits would start at its
    // last row starts here at its first.
    QTest::newRow("EMF BitBlt")
        << EmfWriter(QSize(200, 100)).bitBlt(destination, QPoint(0, 0), dib24(big)).finish() << true
        << topRows;
}

void TestMetafile::bitmapsLandWhereTheRecordPutsThem() {
    QFETCH(QByteArray, data);
    QFETCH(bool, enhanced);
    QFETCH(QList<QRgb>, quadrants);
    const QImage image = read(data, enhanced);
    // The four middles lie ten pixels into each 20-pixel square, away from any border, and so
    // identify which source pixel went where.
    QCOMPARE(rgbAt(image, 30, 30), quadrants[0]);
    QCOMPARE(rgbAt(image, 50, 30), quadrants[1]);
    QCOMPARE(rgbAt(image, 30, 50), quadrants[2]);
    QCOMPARE(rgbAt(image, 50, 50), quadrants[3]);
    // The two outer corners fix the exact extent: 20 is the first pixel and 20 + 40 - 1 = 59 the
    // last. The white checks after them, at 19 and 60, catch a picture that is one pixel too large
    // or shifted.
    QCOMPARE(rgbAt(image, 20, 20), quadrants[0]);
    QCOMPARE(rgbAt(image, 59, 59), quadrants[3]);
    QCOMPARE(rgbAt(image, 19, 19), white);
    QCOMPARE(rgbAt(image, 60, 30), white);
    QCOMPARE(rgbAt(image, 30, 60), white);
}

void TestMetafile::alphaAndTransparentBlits_data() {
    // A 2 x 1 32-bit DIB blended onto white across (20, 20, 40, 20).
    QTest::addColumn<quint32>("type");
    QTest::addColumn<quint32>("function"); // AlphaBlend's BLENDFUNCTION, TransparentBlt's key colour
    QTest::addColumn<QRgb>("left");        // the first pixel, premultiplied BGRA as stored
    QTest::addColumn<QRgb>("right");
    QTest::addColumn<QRgb>("leftShows");
    QTest::addColumn<QRgb>("rightShows");
    // 0x01FF0000 asks for per-pixel alpha with a full constant alpha. The left pixel has alpha 128
    // and a premultiplied red of 128; over white, red becomes 128 + 127 = 255, and green and blue
    // 0 + 127 = 0x7F. The right pixel is opaque and comes out unchanged.
    QTest::newRow("AlphaBlend, per-pixel alpha") << quint32(114) << quint32(0x01FF0000) << QRgb(0x80800000)
                                                 << QRgb(0xFF0000FF) << QRgb(0xFF7F7F) << blue;
    // 0x00800000 sets a constant alpha of 128 and no per-pixel alpha. Blue over white keeps 127 of
    // the white in red and green, giving 0x7F7FFF; red likewise gives 0xFF7F7F.
    QTest::newRow("AlphaBlend, constant alpha") << quint32(114) << quint32(0x00800000) << QRgb(0xFF0000FF)
                                                << QRgb(0xFFFF0000) << QRgb(0x7F7FFF) << QRgb(0xFF7F7F);
    // The number is the key colour in this row. The green pixel equals the key, so the white
    // behind it shows, while the red one is copied as it is.
    QTest::newRow("TransparentBlt") << quint32(116) << colourRef(green) << QRgb(0xFF00FF00)
                                    << QRgb(0xFFFF0000) << white << red;
}

void TestMetafile::alphaAndTransparentBlits() {
    QFETCH(quint32, type);
    QFETCH(quint32, function);
    QFETCH(QRgb, left);
    QFETCH(QRgb, right);
    QFETCH(QRgb, leftShows);
    QFETCH(QRgb, rightShows);
    Bytes info;
    // A 40-byte bitmap header for 2 x 1 pixels at 32 bits, 8 bytes of image data. With a single
    // row it makes no difference whether the bitmap is stored bottom-up or top-down.
    info.u32(40).i32(2).i32(1).u16(1).u16(32).u32(0).u32(8).u32(0).u32(0).u32(0).u32(0);
    Bytes b; // bounds, destination, function, source, source transform, colour, usage, bitmap, source size
    b.i32(0).i32(0).i32(-1).i32(-1).i32(20).i32(20).i32(40).i32(20).u32(function).i32(0).i32(0);
    b.f32(1).f32(0).f32(0).f32(1).f32(0).f32(0).u32(0).u32(0);
    // The offsets count from the record's start, with its 8 bytes of type and size: the fixed part
    // ends at 8 + 92 + 8 = 108, where the bitmap header begins, and its 40 bytes put the pixels at
    // 148.
    b.u32(108).u32(40).u32(148).u32(8).i32(2).i32(1).raw(info.data()).u32(left).u32(right);
    EmfWriter w(QSize(100, 60));
    w.record(type, b.data());
    const QImage image = readEmf(w.finish());
    // Allows a difference of 2 per channel, because blending divides by 255 and players may round
    // it differently.
    const auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 &&
               std::abs(qBlue(a) - qBlue(b)) <= 2;
    };
    // Two source pixels stretched over 40 make 20 columns each, so x = 30 lies in the middle of
    // the left one and x = 50 in the middle of the right one.
    QVERIFY2(near(rgbAt(image, 30, 30), leftShows), qPrintable(QString::number(rgbAt(image, 30, 30), 16)));
    QVERIFY2(near(rgbAt(image, 50, 30), rightShows), qPrintable(QString::number(rgbAt(image, 50, 30), 16)));
    // The destination is 20 high and ends at y = 39; below it the picture must remain white.
    QCOMPARE(rgbAt(image, 30, 45), white);
}

// Puts records that draw nothing in front of an ordinary rectangle. If one of them were skipped by
// the wrong length, the records after it would be misread and the red would be missing.
void TestMetafile::unknownRecordsAreSkipped() {
    WmfWriter w;
    w.record(0x0999, {1, 2, 3}).record(0x0626, {15, 4, 0x4D45, 0x2B46}); // unknown, and an escape
    w.createPen(psNull, 0, black).selectObject(0).createBrush(bsSolid, red).selectObject(1);
    w.rectangle(10, 10, 50, 50);
    QCOMPARE(rgbAt(readWmf(pixelWmf(w)), 30, 30), red);
    EmfWriter e(QSize(100, 100));
    e.words(250, {1, 2, 3, 4}).words(79, {0, 0, 0, 0}); // unknown, and PlgBlt, which is not drawn
    e.createBrush(1, bsSolid, red).selectObject(1).rectangle(10, 10, 50, 50);
    QCOMPARE(rgbAt(readEmf(e.finish()), 30, 30), red);
}

void TestMetafile::updateCpTextFollowsTheCurrentPosition() {
    // With TA_UPDATECP the text starts at the current position, which then moves past it; the record's
    // own point is ignored.
    for (const bool enhanced : {false, true}) {
        QByteArray data;
        if (enhanced) {
            EmfWriter w(QSize(200, 100));
            w.createFont(1, -24, QStringLiteral("Arial"))
                .selectObject(1)
                .setTextColour(red)
                .setBkMode(transparent);
            // Alignment 1 is TA_UPDATECP. It has to be set before the text records, since each
            // uses the mode in force when it is played.
            w.moveTo(20, 20).setTextAlign(1);
            // Both texts carry the same unused point (150, 70). If it were used, the red would
            // land outside both boxes and the last check of the loop would fail.
            w.extTextOutW(QPoint(150, 70), QStringLiteral("HH"))
                .extTextOutW(QPoint(150, 70), QStringLiteral("HH"));
            data = w.finish();
        } else {
            WmfWriter w;
            w.createFont(-24, "Arial").selectObject(0).setTextColour(red).setBkMode(transparent);
            w.moveTo(20, 20).setTextAlign(1).textOut(150, 70, "HH").textOut(150, 70, "HH");
            data = pixelWmf(w);
        }
        const QImage image = read(data, enhanced);
        // Two letters of about 17 pixels each move the position from 20 to about 55, so the boxes
        // meet between 55 and 56. A position that did not move would leave the second box without
        // red.
        const QRect first(QPoint(19, 19), QPoint(55, 50));
        const QRect second(QPoint(56, 19), QPoint(100, 50));
        QVERIFY2(countOf(image, red, first) > 60, enhanced ? "EMF" : "WMF");
        QVERIFY2(countOf(image, red, second) > 60, enhanced ? "EMF" : "WMF");
        QCOMPARE(countOutside(image, red, first.united(second)), 0);
    }
}

void TestMetafile::emfShapesDrawWithPensAndBrushes() {
    EmfWriter w(QSize(200, 100));
    // The stock flag marks a built-in object; number 8 is the null pen. It replaces the default
    // black pen, so the first rectangle has no outline.
    w.createBrush(1, bsSolid, red).selectObject(1).selectObject(stock | 8);
    w.rectangle(10, 10, 50, 50);
    w.createPen(2, psSolid, 5, blue).createBrush(3, bsSolid, green).selectObject(2).selectObject(3);
    w.rectangle(70, 20, 110, 60);
    // Stock objects need no creating, and selecting them only replaces what is current: handles 1
    // to 3 still exist and can be selected again.
    w.selectObject(stock | 7).selectObject(stock | 4); // BLACK_PEN, BLACK_BRUSH
    w.polygon16({{120, 10}, {190, 10}, {190, 90}});
    // Brings back the red brush from handle 1. The black pen stays current and outlines the two
    // squares and draws the curve that follows.
    w.selectObject(1);
    // One record with two separate figures, from 10 to 40 and from 50 to 80 across. The check at x
    // = 45 shows that no stray edge or fill joins them.
    w.polyPolygon16({{{10, 60}, {40, 60}, {40, 90}, {10, 90}}, {{50, 60}, {80, 60}, {80, 90}, {50, 90}}});
    // All four control points lie at y = 95, so the curve is a straight line from 120 to 180, and
    // one pixel in the middle is enough to test it.
    w.polyBezier16({{120, 95}, {140, 95}, {160, 95}, {180, 95}});
    const QImage image = readEmf(w.finish());

    QCOMPARE(image.size(), QSize(200, 100));
    QCOMPARE(rgbAt(image, 30, 30), red);
    QCOMPARE(rgbAt(image, 5, 30), white);
    // Searches the corner around the borderless rectangle for the default black pen. The area
    // stops at y = 54, above the outlined squares that begin at 60.
    QCOMPARE(countOf(image, black, QRect(0, 0, 60, 55)), 0);
    // A 5-pixel blue pen is centred on the green box's edge.
    QCOMPARE(rgbAt(image, 90, 40), green);
    QCOMPARE(rgbAt(image, 70, 40), blue);
    // Five pixels centred on x = 70 cover 68 to 72, so 68 is the outermost blue one and 64 is
    // clearly outside.
    QCOMPARE(rgbAt(image, 68, 40), blue);
    QCOMPARE(rgbAt(image, 64, 40), white);
    // At x = 180 the slanted side of the triangle is at y = 10 + 60 * 80 / 70, about 79, so y = 50
    // is inside. At x = 130 it is at about 21, which puts the next point, at y = 60, outside.
    QCOMPARE(rgbAt(image, 180, 50), black);
    QCOMPARE(rgbAt(image, 130, 60), white);
    QCOMPARE(rgbAt(image, 25, 75), red);
    QCOMPARE(rgbAt(image, 65, 75), red);
    QCOMPARE(rgbAt(image, 45, 75), white);
    QCOMPARE(rgbAt(image, 150, 95), black);
}

void TestMetafile::boxesIncludeTheirEdgesInEmfOnly() {
    // Rectangle(10, 10, 50, 50): a WMF's outline runs in pixels 10..49, an EMF's (played in the advanced
    // graphics mode, as GDI plays them) in 10..50.
    WmfWriter w;
    w.createPen(psSolid, 1, blue)
        .selectObject(0)
        .createBrush(bsNull, black)
        .selectObject(1)
        .rectangle(10, 10, 50, 50);
    const QImage wmf = readWmf(pixelWmf(w, QSize(100, 100)));
    // The last outline column is 50 - 1 = 49. The null brush leaves the inside unpainted, so every
    // blue pixel found here belongs to the outline.
    QCOMPARE(rgbAt(wmf, 49, 30), blue);
    QCOMPARE(rgbAt(wmf, 50, 30), white);
    QCOMPARE(rgbAt(wmf, 30, 49), blue);
    EmfWriter e(QSize(100, 100));
    // Stock number 5 is the null brush, the counterpart of the empty brush made in the WMF above.
    e.createPen(1, psSolid, 1, blue).selectObject(1).selectObject(stock | 5).rectangle(10, 10, 50, 50);
    const QImage emf = readEmf(e.finish());
    QCOMPARE(rgbAt(emf, 50, 30), blue);
    // With the outline in column 50, column 49 is inside the box and must be white. Together with
    // the check above it, this tells a shifted edge from a thicker one.
    QCOMPARE(rgbAt(emf, 49, 30), white);
    QCOMPARE(rgbAt(emf, 30, 50), blue);
    QCOMPARE(rgbAt(emf, 10, 10), blue);
}

// The size column is in pixels at 96 per inch for a placeable WMF. For an EMF it follows from the
// frame and the device described in the header, or from the bounds where these are unusable.
void TestMetafile::naturalSize_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("enhanced");
    QTest::addColumn<QSize>("size");
    // 1440 units at 1440 per inch are one inch, which is 96 pixels; 720 units are half of that,
    // 48.
    QTest::newRow("placeable, 1440 units per inch")
        << WmfWriter().finishPlaceable(QRect(QPoint(0, 0), QPoint(1440, 720)), 1440) << false
        << QSize(96, 48);
    QTest::newRow("placeable, 96 units per inch")
        << WmfWriter().finishPlaceable(QRect(QPoint(0, 0), QPoint(200, 100)), 96) << false << QSize(200, 100);
    // The size is the distance between the edges, 300 - 100 and 250 - 100, not the position of the
    // far corner.
    QTest::newRow("placeable, box away from the origin")
        << WmfWriter().finishPlaceable(QRect(QPoint(100, 100), QPoint(300, 250)), 96) << false
        << QSize(200, 150);
    // 1010 units at 1000 per inch are 96.96 pixels. Rounding to the nearest gives 97, where
    // cutting off the fraction would give 96.
    QTest::newRow("placeable, 1000 units per inch rounds")
        << WmfWriter().finishPlaceable(QRect(QPoint(0, 0), QPoint(1000, 1010)), 1000) << false
        << QSize(96, 97);
    // The last argument spoils the checksum. The file must still be read at its declared size.
    QTest::newRow("placeable, wrong checksum")
        << WmfWriter().finishPlaceable(QRect(QPoint(0, 0), QPoint(300, 200)), 96, true) << false
        << QSize(300, 200);
    // Without a placeable header the window extent supplies the size, one pixel per unit. The
    // window's origin must not be added to it or taken from it.
    QTest::newRow("window extent")
        << WmfWriter().setMapMode(8).setWindowOrg(10, 10).setWindowExt(300, 200).finish() << false
        << QSize(300, 200);
    // A negative extent only says that y grows upwards, so the height is its absolute value.
    QTest::newRow("window extent, y up")
        << WmfWriter().setMapMode(8).setWindowExt(300, -200).finish() << false << QSize(300, 200);
    QTest::newRow("EMF frame") << EmfWriter(QSize(100, 50)).finish() << true << QSize(100, 50);
    // The frame is in hundredths of a millimetre with both edges included, so 0 to 2499 is 25 mm.
    // The device has 2000 / 250 = 8 pixels per mm across and 1000 / 250 = 4 down, which gives 200
    // x 100.
    QTest::newRow("EMF frame, other device")
        << EmfWriter()
               .setHeader(QRect(0, 0, 10, 10), QRect(QPoint(0, 0), QPoint(2499, 2499)), QSize(2000, 1000),
                          QSize(250, 250))
               .finish()
        << true << QSize(200, 100);
    // Here the edges give 3499 - 1000 + 1 = 2500 and 1749 - 500 + 1 = 1250 units, thus 25 and 12.5
    // mm, and 4 pixels per mm make them 100 x 50.
    QTest::newRow("EMF frame away from the origin")
        << EmfWriter()
               .setHeader(QRect(0, 0, 10, 10), QRect(QPoint(1000, 500), QPoint(3499, 1749)),
                          QSize(1000, 1000), QSize(250, 250))
               .finish()
        << true << QSize(100, 50);
    // An empty frame says nothing about size, so the bounds are used. They are device pixels with
    // both edges included: 0 to 79 is 80 wide, 0 to 59 is 60 high.
    QTest::newRow("EMF empty frame: the bounds")
        << EmfWriter()
               .setHeader(QRect(QPoint(0, 0), QPoint(79, 59)), QRect(), QSize(1000, 1000), QSize(250, 250))
               .finish()
        << true << QSize(80, 60);
    // A device size of 0 mm gives no pixels per millimetre and would mean a division by zero, so
    // the frame is of no use. The bounds give 49 - 10 + 1 = 40 by 29 - 10 + 1 = 20.
    QTest::newRow("EMF without millimetres: the bounds")
        << EmfWriter()
               .setHeader(QRect(QPoint(10, 10), QPoint(49, 29)), QRect(QPoint(0, 0), QPoint(999, 999)),
                          QSize(1000, 1000), QSize(0, 0))
               .finish()
        << true << QSize(40, 20);
}

void TestMetafile::naturalSize() {
    QFETCH(QByteArray, data);
    QFETCH(bool, enhanced);
    QFETCH(QSize, size);
    const QImage image = read(data, enhanced);
    QCOMPARE(image.size(), size);
    // The middle pixel shows that an image of the right size also has a painted background, since
    // none of these metafiles draws anything.
    QCOMPARE(rgbAt(image, size.width() / 2, size.height() / 2), white);
}

void TestMetafile::mappingPutsLogicalRectangles_data() {
    // Each fills one logical rectangle red; filled is where it must land in picture pixels.
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("enhanced");
    QTest::addColumn<QRect>("filled");
    // The caller's mapping records come before the drawing ones, because a mapping applies to what
    // is played after it. The picture is fixed at 100 x 100 pixels, so only the mapping decides
    // where the red lands.
    const auto wmf = [](const std::function<void(WmfWriter&)>& setUp, QRect logical) {
        WmfWriter w;
        setUp(w);
        w.createPen(psNull, 0, black).selectObject(0).createBrush(bsSolid, red).selectObject(1);
        w.rectangle(logical.left(), logical.top(), logical.right(), logical.bottom());
        return w.finishPlaceable(QRect(QPoint(0, 0), QPoint(100, 100)), 96);
    };
    // The same for EMF, whose picture size comes from the writer. The brush takes handle 1 and the
    // null pen comes from stock, so no outline widens the filled area.
    const auto emf = [](const std::function<void(EmfWriter&)>& setUp, QRect logical) {
        EmfWriter w(QSize(100, 100));
        setUp(w);
        w.createBrush(1, bsSolid, red).selectObject(1).selectObject(stock | 8);
        w.rectangle(logical.left(), logical.top(), logical.right(), logical.bottom());
        return w.finish();
    };
    // Keeps all four edges exactly as given. The two-point QRect returns r and b from right() and
    // bottom(), and these go into the record unchanged, even where b is smaller than t.
    const auto box = [](int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r, b)); };
    // 1000 units across the 100 pixels make 0.1 pixel per unit, and 500 units down make 0.2. So x
    // runs from 10 to 50 and y from 20 to 60, a square of 40.
    QTest::newRow("WMF anisotropic window")
        << wmf([](WmfWriter& w) { w.setMapMode(8).setWindowExt(1000, 500); }, box(100, 100, 500, 300))
        << false << QRect(10, 20, 40, 40);
    // The window origin is the logical point shown at the top left, so logical 0 lies 20 pixels to
    // the right of it and 10 below it.
    QTest::newRow("WMF window origin")
        << wmf([](WmfWriter& w) { w.setWindowOrg(-20, -10).setWindowExt(100, 100); }, box(0, 0, 30, 30))
        << false << QRect(20, 10, 30, 30);
    // The top of the picture is y = 100 and y falls downwards: logical 40 is 60 pixels from the
    // top and logical 10 is 90, so the square fills rows 60 to 90.
    QTest::newRow("WMF window y up")
        << wmf([](WmfWriter& w) { w.setWindowOrg(0, 100).setWindowExt(100, -100); }, box(10, 10, 40, 40))
        << false << QRect(10, 60, 30, 30);
    // With both extents given, x = 500 becomes 500 * 100 / 1000 = 50 and y = 250 becomes 250 * 100
    // / 500 = 50, the lower right quarter.
    QTest::newRow("EMF anisotropic")
        << emf([](EmfWriter& w) { w.setMapMode(8).setWindowExt(1000, 500).setViewportExt(100, 100); },
               box(500, 250, 1000, 500))
        << true << QRect(50, 50, 50, 50);
    // The extents ask for 0.1 pixel per unit across and 0.2 down. The isotropic mode uses the
    // smaller scale for both, so 1000 x 500 units fill only the upper half.
    QTest::newRow("EMF isotropic keeps the aspect")
        << emf([](EmfWriter& w) { w.setMapMode(7).setWindowExt(1000, 500).setViewportExt(100, 100); },
               box(0, 0, 1000, 500))
        << true << QRect(0, 0, 100, 50);
    // Two pixels per unit turn the 2 x 2 rectangle into 4 x 4, and the viewport origin, given in
    // device pixels, is added after the scaling.
    QTest::newRow("EMF viewport origin")
        << emf(
               [](EmfWriter& w) {
                   w.setMapMode(8).setWindowExt(10, 10).setViewportExt(20, 20).setViewportOrg(30, 40);
               },
               box(0, 0, 2, 2))
        << true << QRect(30, 40, 4, 4);
    // The unit is a tenth of a millimetre and y grows upwards, so -125 lies below the origin. 25
    // by 12.5 mm fill 100 x 50 pixels at the 4 pixels per mm of the writer's device.
    QTest::newRow("EMF lometric, y up")
        << emf([](EmfWriter& w) { w.setMapMode(2); }, box(0, 0, 250, -125)) << true << QRect(0, 0, 100, 50);
    // x' = 2x + 10 takes 0 to 20 onto 10 to 50, and y' = 3y + 5 takes 0 to 10 onto 5 to 35.
    QTest::newRow("EMF world transform")
        << emf([](EmfWriter& w) { w.setWorldTransform(QTransform(2, 0, 0, 3, 10, 5)); }, box(0, 0, 20, 10))
        << true << QRect(10, 5, 40, 30);
    // Mode 2 multiplies from the left, so the new scale is applied to points before the existing
    // move: 20 becomes 40, then 50. The opposite order would move first and start the square at
    // 20.
    QTest::newRow("EMF world transform, left multiply")
        << emf(
               [](EmfWriter& w) {
                   w.setWorldTransform(QTransform::fromTranslate(10, 10));
                   w.modifyWorldTransform(QTransform::fromScale(2, 2), 2);
               },
               box(0, 0, 20, 20))
        << true << QRect(10, 10, 40, 40);
    // A matrix that contains NaN must leave the transform as it was. It is still the identity
    // here, so the rectangle lands at its own coordinates.
    QTest::newRow("EMF bad world transform is ignored")
        << emf([](EmfWriter& w) { w.setWorldTransform(QTransform(qQNaN(), 0, 0, 1, 0, 0)); },
               box(10, 10, 30, 30))
        << true << QRect(10, 10, 20, 20);
}

void TestMetafile::mappingPutsLogicalRectangles() {
    QFETCH(QByteArray, data);
    QFETCH(bool, enhanced);
    QFETCH(QRect, filled);
    const QImage image = read(data, enhanced);
    // The corner samples are taken one pixel inside, because the two players treat the right and
    // bottom edges of a box differently.
    QCOMPARE(rgbAt(image, filled.left() + 1, filled.top() + 1), red);
    QCOMPARE(rgbAt(image, filled.right() - 1, filled.bottom() - 1), red);
    QCOMPARE(rgbAt(image, filled.center().x(), filled.center().y()), red);
    QCOMPARE(countOutside(image, red, filled), 0);
    // A rim of one pixel may be missing, so the minimum is the rectangle less 2 each way; for the
    // 4 x 4 case that is 4 pixels. The line above allows no red beyond the rectangle.
    QVERIFY(countOf(image, red, filled) >= (filled.width() - 2) * (filled.height() - 2));
}

void TestMetafile::restoreDcRestoresThePen_data() {
    // A red pen is selected, the state saved, a blue pen selected, the state restored; the line drawn
    // then shows which pen is current.
    QTest::addColumn<bool>("enhanced");
    QTest::addColumn<QList<int>>("restores");
    QTest::addColumn<QRgb>("line");
    QTest::newRow("WMF relative") << false << QList<int>{-1} << red;
    // A positive number names a saved state counted from the first, so 1 means the same state as
    // -1 while only one has been saved.
    QTest::newRow("WMF absolute") << false << QList<int>{1} << red;
    // Only one state is saved, so going two back is impossible. The record must change nothing,
    // and the blue pen stays current.
    QTest::newRow("WMF too far back: refused") << false << QList<int>{-2} << blue;
    // The first restore brings back red and empties the stack. The others find nothing to restore
    // and must leave the pen alone.
    QTest::newRow("WMF unbalanced") << false << QList<int>{-1, -1, -1, 5} << red;
    QTest::newRow("EMF relative") << true << QList<int>{-1} << red;
    QTest::newRow("EMF too far back: refused") << true << QList<int>{-3} << blue;
    // Adds 0, which names no state at all, and 9, which is above the number saved; after the first
    // restore neither may change the pen.
    QTest::newRow("EMF unbalanced") << true << QList<int>{-1, -1, 0, 9} << red;
}

void TestMetafile::restoreDcRestoresThePen() {
    QFETCH(bool, enhanced);
    QFETCH(QList<int>, restores);
    QFETCH(QRgb, line);
    QByteArray data;
    if (enhanced) {
        EmfWriter w(QSize(100, 100));
        w.createPen(1, psSolid, 1, red)
            .createPen(2, psSolid, 1, blue)
            .selectObject(1)
            .saveDc()
            .selectObject(2);
        for (const int r : restores) {
            w.restoreDc(r);
        }
        w.moveTo(10, 50).lineTo(90, 50);
        data = w.finish();
    } else {
        WmfWriter w;
        // Both pens are created before the save, so their slots are the same before and after it.
        // Only the selection differs between the saved state and the current one.
        w.createPen(psSolid, 1, red).createPen(psSolid, 1, blue).selectObject(0).saveDc().selectObject(1);
        for (const int r : restores) {
            w.restoreDc(r);
        }
        w.moveTo(10, 50).lineTo(90, 50);
        data = pixelWmf(w, QSize(100, 100));
    }
    const QImage image = read(data, enhanced);
    QCOMPARE(rgbAt(image, 50, 50), line);
    // Two rows below the line must be white, so the colour found at y = 50 comes from a thin line
    // and not from a filled area.
    QCOMPARE(rgbAt(image, 50, 52), white);
}

void TestMetafile::newObjectsTakeTheLowestFreeSlot() {
    WmfWriter w;
    w.createPen(psNull, 0, black); // slot 0
    w.createBrush(bsSolid, red);   // slot 1
    w.createBrush(bsSolid, blue);  // slot 2
    w.deleteObject(1);
    w.createBrush(bsSolid, green);  // slot 1 again
    w.createBrush(bsSolid, yellow); // slot 3
    // Slot 1 now holds the green brush and not the deleted red one. If the new brush had been
    // added at the end instead, the numbers 1 to 3 would select other colours or nothing.
    w.selectObject(0).selectObject(1).rectangle(0, 0, 50, 50);
    w.selectObject(2).rectangle(50, 0, 100, 50);
    w.selectObject(3).rectangle(0, 50, 50, 100);
    const QImage image = readWmf(pixelWmf(w, QSize(100, 100)));
    QCOMPARE(rgbAt(image, 25, 25), green);
    QCOMPARE(rgbAt(image, 75, 25), blue);
    QCOMPARE(rgbAt(image, 25, 75), yellow);
}

void TestMetafile::unsupportedObjectsTakeASlot() {
    WmfWriter w;
    w.createPalette();             // slot 0: a palette draws nothing but holds its slot
    w.createPen(psNull, 0, black); // slot 1
    w.createBrush(bsSolid, red);   // slot 2
    w.selectObject(1).selectObject(2).rectangle(10, 10, 90, 90);
    w.selectObject(0).rectangle(20, 20, 30, 30);                 // selecting the palette leaves the brush
    w.deleteObject(2).selectObject(2).rectangle(40, 40, 50, 50); // a deleted brush cannot be selected
    const QImage image = readWmf(pixelWmf(w, QSize(100, 100)));
    // The three points lie in the large rectangle, the one drawn after selecting the palette, and
    // the one drawn after the deletion. The last is red because the context keeps the brush it
    // has, even when that brush's slot is empty and selecting it does nothing.
    QCOMPARE(rgbAt(image, 15, 15), red);
    QCOMPARE(rgbAt(image, 25, 25), red);
    QCOMPARE(rgbAt(image, 45, 45), red);
}

void TestMetafile::stockObjects_data() {
    // A rectangle over a blue background; centre and edge show its brush and pen.
    QTest::addColumn<quint32>("brush");
    QTest::addColumn<quint32>("pen");
    QTest::addColumn<QRgb>("centre");
    QTest::addColumn<QRgb>("edge");
    QTest::newRow("WHITE_BRUSH, BLACK_PEN") << (stock | 0) << (stock | 7) << white << black;
    QTest::newRow("LTGRAY_BRUSH") << (stock | 1) << (stock | 7) << QRgb(0xC0C0C0) << black;
    QTest::newRow("GRAY_BRUSH") << (stock | 2) << (stock | 7) << QRgb(0x808080) << black;
    QTest::newRow("DKGRAY_BRUSH") << (stock | 3) << (stock | 7) << QRgb(0x404040) << black;
    QTest::newRow("BLACK_BRUSH, WHITE_PEN") << (stock | 4) << (stock | 6) << black << white;
    QTest::newRow("NULL_BRUSH") << (stock | 5) << (stock | 7) << blue << black;
    // The edge is black here because of the brush: without a pen the fill reaches the edge of the
    // box.
    QTest::newRow("NULL_PEN") << (stock | 4) << (stock | 8) << black << black;
    // No record sets a colour for these two, so they show their defaults, white for the brush and
    // black for the pen.
    QTest::newRow("DC_BRUSH, DC_PEN") << (stock | 18) << (stock | 19) << white << black;
    // Numbers that name no stock object must leave the selection alone. The blue brush and the
    // null pen from the background stay current, so the rectangle cannot be told from what lies
    // under it.
    QTest::newRow("unknown stock objects are ignored") << (stock | 77) << (stock | 66) << blue << blue;
}

void TestMetafile::stockObjects() {
    QFETCH(quint32, brush);
    QFETCH(quint32, pen);
    QFETCH(QRgb, centre);
    QFETCH(QRgb, edge);
    EmfWriter w(QSize(100, 100));
    // Covers the whole picture in blue, so that a rectangle that is not filled shows blue instead
    // of the white of an empty picture.
    w.createBrush(1, bsSolid, blue).selectObject(1).selectObject(stock | 8).rectangle(0, 0, 101, 101);
    w.selectObject(brush).selectObject(pen).rectangle(20, 20, 80, 80);
    const QImage image = readEmf(w.finish());
    QCOMPARE(rgbAt(image, 50, 50), centre);
    QCOMPARE(rgbAt(image, 20, 50), edge);
    QCOMPARE(rgbAt(image, 10, 10), blue);
}

void TestMetafile::clipping_data() {
    // A clip is set, then the whole picture filled red.
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("enhanced");
    QTest::addColumn<QList<QPoint>>("redAt");
    QTest::addColumn<QList<QPoint>>("whiteAt");
    // The clip is set before the fill, as it only limits what is played after it. The rectangle
    // goes to 101, past the picture's edge, so that white can only be the work of the clip.
    const auto wmf = [](const std::function<void(WmfWriter&)>& clip) {
        WmfWriter w;
        clip(w);
        w.createPen(psNull, 0, black).selectObject(0).createBrush(bsSolid, red).selectObject(1);
        w.rectangle(0, 0, 101, 101);
        return pixelWmf(w, QSize(100, 100));
    };
    const auto emf = [](const std::function<void(EmfWriter&)>& clip) {
        EmfWriter w(QSize(100, 100));
        clip(w);
        w.createBrush(1, bsSolid, red).selectObject(1).selectObject(stock | 8);
        w.rectangle(0, 0, 101, 101);
        return w.finish();
    };
    // The clip leaves out its right and bottom edges: 59 is the last pixel inside and 60 the first
    // outside.
    QTest::newRow("WMF IntersectClipRect")
        << wmf([](WmfWriter& w) { w.intersectClipRect(20, 20, 60, 60); }) << false
        << QList<QPoint>{{20, 20}, {59, 59}} << QList<QPoint>{{19, 19}, {60, 60}, {80, 30}};
    // The same points as in the row above with the colours exchanged, because the excluded
    // rectangle covers the same pixels, 20 to 59.
    QTest::newRow("WMF ExcludeClipRect")
        << wmf([](WmfWriter& w) { w.excludeClipRect(20, 20, 60, 60); }) << false
        << QList<QPoint>{{19, 19}, {60, 60}, {80, 30}} << QList<QPoint>{{20, 20}, {59, 59}};
    // The clip is part of the saved state, so restoring removes it and the fill reaches
    // everywhere. No white point is expected, and that list is empty.
    QTest::newRow("WMF clip undone by RestoreDC")
        << wmf([](WmfWriter& w) { w.saveDc().intersectClipRect(20, 20, 60, 60).restoreDc(-1); }) << false
        << QList<QPoint>{{5, 5}, {80, 80}} << QList<QPoint>{};
    QTest::newRow("EMF IntersectClipRect")
        << emf([](EmfWriter& w) { w.intersectClipRect(20, 20, 60, 60); }) << true
        << QList<QPoint>{{20, 20}, {59, 59}} << QList<QPoint>{{19, 19}, {60, 60}, {80, 30}};
    // Mode 5 replaces the current clip with the path. The triangle holds the points where x + y is
    // below 100: 80 + 10 = 90 is inside, 60 + 60 = 120 is outside.
    QTest::newRow("EMF SelectClipPath") << emf([](EmfWriter& w) {
        w.beginPath().polygon16({{0, 0}, {100, 0}, {0, 100}}).endPath().selectClipPath(5);
    }) << true << QList<QPoint>{{10, 10}, {80, 10}, {10, 80}}
                                        << QList<QPoint>{{80, 80}, {60, 60}};
}

void TestMetafile::clipping() {
    QFETCH(QByteArray, data);
    QFETCH(bool, enhanced);
    QFETCH(QList<QPoint>, redAt);
    QFETCH(QList<QPoint>, whiteAt);
    const QImage image = read(data, enhanced);
    for (const QPoint& p : redAt) {
        // The message names the point, because the two lists would otherwise give no hint which of
        // their entries failed.
        QVERIFY2(rgbAt(image, p.x(), p.y()) == red,
                 qPrintable(QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y())));
    }
    for (const QPoint& p : whiteAt) {
        QVERIFY2(rgbAt(image, p.x(), p.y()) == white,
                 qPrintable(QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y())));
    }
}

void TestMetafile::paths_data() {
    QTest::addColumn<bool>("fill");
    QTest::addColumn<QRgb>("inside");
    QTest::addColumn<QRgb>("outline");
    // Filling a path draws no outline, so its edge is red like the inside although a blue pen is
    // selected.
    QTest::newRow("FillPath") << true << red << red;
    QTest::newRow("StrokePath") << false << white << blue;
}

void TestMetafile::paths() {
    QFETCH(bool, fill);
    QFETCH(QRgb, inside);
    QFETCH(QRgb, outline);
    EmfWriter w(QSize(100, 100));
    w.createBrush(1, bsSolid, red).createPen(2, psSolid, 1, blue).selectObject(1).selectObject(2);
    // Three lines make three sides of the square, and record 61 closes the figure with the fourth.
    // Nothing may appear while the path is being collected; the drawing happens after it ends.
    w.beginPath().moveTo(10, 10).lineTo(90, 10).lineTo(90, 90).lineTo(10, 90).words(61, {}).endPath();
    if (fill) {
        w.fillPath();
    } else {
        w.strokePath();
    }
    w.rectangle(200, 200, 300, 300); // after the path: drawn as usual, out of the picture
    const QImage image = readEmf(w.finish());
    QCOMPARE(rgbAt(image, 50, 50), inside);
    QCOMPARE(rgbAt(image, 50, 10), outline);
    QCOMPARE(rgbAt(image, 5, 5), white);
    // Looks for the colour that the chosen operation must not use: blue after filling, red after
    // stroking. It covers the whole image, so lines drawn too early while collecting the path
    // would also be found.
    QCOMPARE(countOf(image, fill ? blue : red, image.rect()), 0);
}

void TestMetafile::pieRunsInTheArcDirection_data() {
    // A pie from 3 o'clock to 12 o'clock: counter-clockwise it is the top right quarter.
    QTest::addColumn<bool>("enhanced");
    QTest::addColumn<bool>("clockwise");
    QTest::newRow("WMF") << false << false;
    QTest::newRow("EMF counter-clockwise") << true << false;
    QTest::newRow("EMF clockwise") << true << true;
}

void TestMetafile::pieRunsInTheArcDirection() {
    QFETCH(bool, enhanced);
    QFETCH(bool, clockwise);
    const QRect box(QPoint(10, 10), QPoint(90, 90));
    QByteArray data;
    if (enhanced) {
        EmfWriter w(QSize(100, 100));
        w.createBrush(1, bsSolid, red).selectObject(1).selectObject(stock | 8);
        // In the record 1 is counter-clockwise and 2 clockwise. The two points give the directions
        // from the centre (50, 50): to the right for the start, straight up for the end.
        w.setArcDirection(clockwise ? 2 : 1).pie(box, QPoint(90, 50), QPoint(50, 10));
        data = w.finish();
    } else {
        WmfWriter w;
        w.createPen(psNull, 0, black).selectObject(0).createBrush(bsSolid, red).selectObject(1);
        w.pie(box, QPoint(90, 50), QPoint(50, 10));
        data = pixelWmf(w, QSize(100, 100));
    }
    const QImage image = read(data, enhanced);
    // One sample per quarter of the circle, 15 pixels from the centre each way. Counter-clockwise
    // only the top right is red, and clockwise exactly the other three are.
    QCOMPARE(rgbAt(image, 65, 35), clockwise ? white : red);
    QCOMPARE(rgbAt(image, 35, 35), clockwise ? red : white);
    QCOMPARE(rgbAt(image, 35, 65), clockwise ? red : white);
    QCOMPARE(rgbAt(image, 65, 65), clockwise ? red : white);
}

void TestMetafile::rop2_data() {
    QTest::addColumn<int>("rop");
    QTest::addColumn<QRgb>("overWhite");
    QTest::addColumn<QRgb>("overRed");
    QTest::newRow("R2_COPYPEN") << 13 << green << green;
    // R2_NOT ignores the brush and inverts what is there: white turns black, and red 0xFF0000
    // turns into cyan 0x00FFFF.
    QTest::newRow("R2_NOT") << 6 << black << cyan;
    // Green xor white is 0xFF00FF, magenta, and green xor red is 0xFFFF00, yellow.
    QTest::newRow("R2_XORPEN") << 7 << magenta << yellow;
    QTest::newRow("R2_NOP") << 11 << white << red;
    QTest::newRow("R2_BLACK") << 1 << black << black;
    // A bitwise and of brush and picture: green and white leave green, while green and red have no
    // bit in common and give black.
    QTest::newRow("R2_MASKPEN") << 9 << green << black;
}

void TestMetafile::rop2() {
    QFETCH(int, rop);
    QFETCH(QRgb, overWhite);
    QFETCH(QRgb, overRed);
    WmfWriter w;
    w.createPen(psNull, 0, black).selectObject(0).createBrush(bsSolid, red).selectObject(1);
    // Paints the right half red while the default mode is still in force, so both backgrounds are
    // ready before the operation under test is set.
    w.rectangle(50, 0, 101, 101);
    // The band from y = 20 to 80 crosses both halves, so one rectangle tests the operation over
    // white and over red.
    w.createBrush(bsSolid, green).selectObject(2).setRop2(rop).rectangle(0, 20, 101, 80);
    const QImage image = readWmf(pixelWmf(w, QSize(100, 100)));
    QCOMPARE(rgbAt(image, 25, 50), overWhite);
    QCOMPARE(rgbAt(image, 75, 50), overRed);
    // This point lies above the band. An operation that reached the whole picture, such as an
    // inversion, would change it.
    QCOMPARE(rgbAt(image, 25, 10), white);
}

void TestMetafile::emfPlusRecordsAreSkipped() {
    const QImage image = readEmf(dualFixture());
    QCOMPARE(image.size(), QSize(80, 60));
    QCOMPARE(rgbAt(image, 40, 30), red);
    QCOMPARE(rgbAt(image, 5, 5), white);
    // One blue pixel anywhere in the picture fails the test, whichever record it came from.
    QCOMPARE(countOf(image, blue, image.rect()), 0);
}

void TestMetafile::emptyMetafileIsWhite_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("enhanced");
    QTest::addColumn<QSize>("size");
    QTest::newRow("WMF") << WmfWriter().finishPlaceable(QRect(QPoint(0, 0), QPoint(64, 32)), 96) << false
                         << QSize(64, 32);
    QByteArray noEof = WmfWriter().finishPlaceable(QRect(QPoint(0, 0), QPoint(64, 32)), 96);
    // The closing record has three words, a size of two and a function of one, so cutting 6 bytes
    // removes exactly that record.
    noEof.chop(6);
    // The placeable header takes 22 bytes, and the size field is 6 bytes into the header after it.
    // It counts words: 9 words are the 18 bytes of that header, all that is left.
    qToLittleEndian<quint32>(9, noEof.data() + 22 + 6); // the header's size then matches the file
    QTest::newRow("WMF without EOF record, size as declared") << noEof << false << QSize(64, 32);
    QTest::newRow("EMF") << EmfWriter(QSize(30, 20)).finish() << true << QSize(30, 20);
}

void TestMetafile::emptyMetafileIsWhite() {
    QFETCH(QByteArray, data);
    QFETCH(bool, enhanced);
    QFETCH(QSize, size);
    const QImage image = read(data, enhanced);
    QCOMPARE(image.size(), size);
    // Every pixel has to be white, so uninitialised or transparent parts of the image would be
    // found wherever they are.
    QCOMPARE(countOf(image, white, image.rect()), size.width() * size.height());
}

void TestMetafile::hostileInputs_data() {
    // Each either fails with a message containing the text given (any failure for an empty text), or, for
    // a null text, gives a sane picture.
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("enhanced");
    QTest::addColumn<QString>("failure");

    const QByteArray wmf = windowFixture();
    const QByteArray placeable = placeableFixture();
    const QByteArray emf = emfFixture();
    // Takes the bytes by value, so each row changes its own copy and the fixture stays whole for
    // the next. The position is not checked and must leave room for 4 bytes.
    const auto patched32 = [](QByteArray data, qsizetype at, quint32 value) {
        qToLittleEndian<quint32>(value, data.data() + at);
        return data;
    };
    const QString noWmf = QStringLiteral("it is not a Windows metafile (no valid header)");
    const QString noEmf = QStringLiteral("it is not an enhanced metafile (no valid header)");

    QTest::newRow("WMF empty file") << QByteArray() << false << noWmf;
    QTest::newRow("EMF empty file") << QByteArray() << true << noEmf;
    QTest::newRow("WMF garbage") << QByteArray(300, 'x') << false << noWmf;
    QTest::newRow("EMF garbage") << QByteArray(300, '\x7f') << true << noEmf;
    // The 22 bytes of the placeable header alone, with nothing after them; the message must be the
    // same as for a file that is no metafile at all.
    QTest::newRow("WMF placeable header only") << placeable.left(22) << false << noWmf;
    QTest::newRow("EMF header cut short") << emf.left(60) << true << noEmf;
    for (const qsizetype cut :
         {qsizetype(21), qsizetype(25), qsizetype(40), wmf.size() / 2, wmf.size() - 6, wmf.size() - 1}) {
        // The expected text is empty but not null, so a failure is required and its wording is
        // left open, because the cuts fall in headers as well as in records.
        QTest::addRow("WMF truncated at %lld", qint64(cut)) << wmf.left(cut) << false << QStringLiteral("");
    }
    // These cuts all lie beyond the 88-byte header, so the header reads well and the failure must
    // speak of truncation.
    for (const qsizetype cut : {qsizetype(100), emf.size() / 2, emf.size() - 20, emf.size() - 3}) {
        QTest::addRow("EMF truncated at %lld", qint64(cut))
            << emf.left(cut) << true << QStringLiteral("truncated");
    }
    // The first record of the window fixture (SetMapMode) starts at byte 18.
    QTest::newRow("WMF record size 0")
        << patched32(wmf, 18, 0) << false << QStringLiteral("invalid size (0 words)");
    // A WMF record has at least 3 words, two for its size and one for its function. A size of 2
    // would end it inside its own header.
    QTest::newRow("WMF record size 2")
        << patched32(wmf, 18, 2) << false << QStringLiteral("invalid size (2 words)");
    QTest::newRow("WMF record size past the end")
        << patched32(wmf, 18, 0x7FFFFFFF) << false << QStringLiteral("truncated");
    // The first record after the EMF header starts at byte 88.
    QTest::newRow("EMF record size 0")
        << patched32(emf, 92, 0) << true << QStringLiteral("invalid size (0 bytes)");
    // Each EMF record starts with its type and then its size, so the size of the first one after
    // the header is at 88 + 4 = 92. Less than 8 bytes cannot hold even these two fields.
    QTest::newRow("EMF record size 6")
        << patched32(emf, 92, 6) << true << QStringLiteral("invalid size (6 bytes)");
    // 26 is large enough for a record, so only the rule about multiples of 4 can reject it.
    QTest::newRow("EMF record size not a multiple of 4")
        << patched32(emf, 92, 26) << true << QStringLiteral("invalid size (26 bytes)");
    // The value is a multiple of 4 and so passes that rule. Added to the position in 32 bits it
    // would wrap: 88 + 0xFFFFFFF0 gives 72, which lies before the record.
    QTest::newRow("EMF record size past the end")
        << patched32(emf, 92, 0xFFFFFFF0) << true << QStringLiteral("truncated");
    QTest::newRow("EMF header size past the end") << patched32(emf, 4, 0x100000) << true << noEmf;
    // The header's own size field, at byte 4, claims 40 bytes, less than the fixed part of an EMF
    // header. The row above tests the other end, a header longer than the file.
    QTest::newRow("EMF header size under its struct") << patched32(emf, 4, 40) << true << noEmf;

    // The record holds four words after the count, enough for two points, but declares 32767.
    QTest::newRow("WMF polygon count beyond the record")
        << pixelWmf(WmfWriter().record(0x0324, {32767, 1, 1, 2, 2})) << false
        << QStringLiteral("declares 32767 points");
    // WMF counts are signed 16-bit numbers, so -5 has to be recognised as negative and not read as
    // 65531.
    QTest::newRow("WMF negative polygon count")
        << pixelWmf(WmfWriter().record(0x0324, {-5, 1, 1})) << false << QStringLiteral("negative count");
    // Each of the two figures claims 30000 points, 60000 in all, while one point follows.
    QTest::newRow("WMF poly-polygon counts beyond the record")
        << pixelWmf(WmfWriter().record(0x0538, {2, 30000, 30000, 1, 1})) << false << QStringLiteral("points");
    QTest::newRow("WMF text longer than its record")
        << pixelWmf(WmfWriter().record(0x0521, {3000, 0x4141, 10, 10})) << false
        << QStringLiteral("too short");
    // The -1 is stored as 0xFFFFFFFF. Multiplied by the size of a point in 32 bits, such a count
    // would wrap to a small number.
    QTest::newRow("EMF polygon count 0xFFFFFFFF")
        << EmfWriter().words(3, {0, 0, 0, 0, -1, 1, 1}).finish() << true << QStringLiteral("points");
    // The record declares 2 points in total, but its two figures claim 0x40000000 each. At 8 bytes
    // a point, either of them alone is a multiple of 2^32 bytes and would look like nothing in 32
    // bits.
    QTest::newRow("EMF poly-polygon counts overflowing")
        << EmfWriter().words(8, {0, 0, 0, 0, 2, 2, 0x40000000, 0x40000000, 1, 1, 2, 2}).finish() << true
        << QStringLiteral("more points than it declares");
    QTest::newRow("EMF poly-polygon figure count huge")
        << EmfWriter().words(91, {0, 0, 0, 0, 0x7FFFFFFF, 3, 1, 1}).finish() << true
        << QStringLiteral("figures");
    QTest::newRow("EMF text count beyond the record")
        << EmfWriter().words(84, {0, 0, 0, 0, 1, 0, 0, 10, 10, 100000, 76, 0, 0, 0, 0, 0, 0, 0}).finish()
        << true << QStringLiteral("characters");
    // The bitmap header is said to start at byte 8000 of a record with 18 words of parameters.
    QTest::newRow("EMF bitmap offsets past the record")
        << EmfWriter()
               .words(81, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 8000, 40, 80, 4, 0, 0xCC0020, 10, 10})
               .finish()
        << true << QStringLiteral("too short");

    // A null text from here on means that the file must be read: a wrong object number spoils one
    // selection, not the whole picture.
    QTest::newRow("WMF object index out of range")
        << pixelWmf(WmfWriter().selectObject(999).deleteObject(4000).rectangle(1, 1, 9, 9)) << false
        << QString();
    QTest::newRow("WMF object used after delete")
        << pixelWmf(
               WmfWriter().createBrush(bsSolid, red).deleteObject(0).selectObject(0).rectangle(1, 1, 9, 9))
        << false << QString();
    // Covers creating under a number above 65535 and under 0, and selecting and deleting numbers
    // that hold nothing.
    QTest::newRow("EMF object indices out of range") << EmfWriter()
                                                            .createBrush(70000, bsSolid, red)
                                                            .createBrush(0, bsSolid, red)
                                                            .selectObject(70000)
                                                            .selectObject(123)
                                                            .deleteObject(0xFFFFFF)
                                                            .finish()
                                                     << true << QString();
    // Bytes 4 and 8 of the bitmap header are its width and height. It claims 30000 x 30000 pixels
    // and carries only the 2 x 4 picture, and still the rest of the metafile has to be read.
    QTest::newRow("WMF lying DIB header")
        << pixelWmf(WmfWriter().stretchDib(QRect(0, 0, 50, 50), QRect(0, 0, 30000, 30000),
                                           patched32(patched32(dib24(eightColours()), 4, 30000), 8, 30000)))
        << false << QString();
    QTest::newRow("WMF DIB header size huge")
        << pixelWmf(WmfWriter().stretchDib(QRect(0, 0, 50, 50), QRect(0, 0, 2, 2),
                                           patched32(dib24(eightColours()), 0, 0xFFFFFFF0)))
        << false << QString();
    // Byte 32 holds the number of colours in the table. Multiplied by 4 bytes each, the value set
    // here exceeds what a 32-bit signed number can hold.
    QTest::newRow("WMF DIB colour count huge")
        << pixelWmf(WmfWriter().stretchDib(QRect(0, 0, 50, 50), QRect(0, 0, 2, 2),
                                           patched32(dib8(eightColours()), 32, 0x7FFFFFFF)))
        << false << QString();
    // 0xFFFFFFFE is -2 in the signed width field. A negative height has a meaning, top-down rows,
    // but a negative width has none.
    QTest::newRow("EMF DIB negative width")
        << EmfWriter()
               .stretchDibits(QRect(0, 0, 50, 50), QRect(0, 0, 2, 2),
                              patched32(dib24(eightColours()), 4, 0xFFFFFFFE))
               .finish()
        << true << QString();
    QTest::newRow("WMF zero window extent")
        << pixelWmf(WmfWriter().setWindowExt(0, 0).rectangle(1, 1, 9, 9)) << false << QString();
    // Record 31 scales the viewport by fractions whose denominators are 0 here. Together with the
    // zero extents, each step would divide by zero if it were simply carried out.
    QTest::newRow("EMF zero extents and scales") << EmfWriter()
                                                        .setMapMode(8)
                                                        .setWindowExt(0, 0)
                                                        .setViewportExt(0, 5)
                                                        .words(31, {1, 0, 1, 0})
                                                        .rectangle(1, 1, 9, 9)
                                                        .finish()
                                                 << true << QString();
    QTest::newRow("WMF zero units per inch") << WmfWriter().finishPlaceable(QRect(0, 0, 100, 100), 0) << false
                                             << QStringLiteral("0 units per inch");
    // No placeable header and no window extent: nothing in the file says how large the picture is,
    // and the rectangle drawn is not used to guess.
    QTest::newRow("WMF no size at all")
        << WmfWriter().rectangle(0, 0, 10, 10).finish() << false << QStringLiteral("size is unknown");
    // 65535 units at 1 per inch would be more than 6 million pixels a side.
    QTest::newRow("WMF huge declared size")
        << WmfWriter().finishPlaceable(QRect(QPoint(-32768, -32768), QPoint(32767, 32767)), 1) << false
        << QStringLiteral("is too large");
    // Each side is within the 32768 accepted for one, so only the total can refuse it: 900 million
    // pixels take more than 256 MiB even at one byte each.
    QTest::newRow("WMF over 256 MiB")
        << WmfWriter().finishPlaceable(QRect(QPoint(0, 0), QPoint(30000, 30000)), 96) << false
        << QStringLiteral("more than 256 MiB");
    // The distance between the edges is 4000000000, more than a 32-bit int can hold, so the size
    // has to be worked out in a wider type to be seen as too large.
    QTest::newRow("EMF huge frame") << EmfWriter()
                                           .setHeader(QRect(0, 0, 1, 1),
                                                      QRect(QPoint(-2000000000, -2000000000),
                                                            QPoint(2000000000, 2000000000)),
                                                      QSize(1000, 1000), QSize(250, 250))
                                           .finish()
                                    << true << QStringLiteral("is too large");
    QTest::newRow("EMF huge bounds, no frame") << EmfWriter()
                                                      .setHeader(QRect(QPoint(0, 0), QPoint(2000000000, 10)),
                                                                 QRect(), QSize(1000, 1000), QSize(250, 250))
                                                      .finish()
                                               << true << QStringLiteral("is too large");
    // Bounds that end at -1 are empty, as are the frame and the device, so none of the sources for
    // a size is left.
    QTest::newRow("EMF no size at all")
        << EmfWriter()
               .setHeader(QRect(QPoint(0, 0), QPoint(-1, -1)), QRect(), QSize(0, 0), QSize(0, 0))
               .finish()
        << true << QStringLiteral("no size");

    WmfWriter deepWmf;
    EmfWriter deepEmf;
    // Saves 10000 states without restoring any, which tests that the stack of states copes with
    // depth.
    for (int i = 0; i < 10000; ++i) {
        deepWmf.saveDc();
        deepEmf.saveDc();
    }
    // By count, going 9999 back leaves one saved state, the next record takes it and the last
    // finds none. The EMF line below uses another order and also ends with a restore too many.
    deepWmf.restoreDc(-9999).restoreDc(-1).restoreDc(-1);
    deepEmf.restoreDc(-1).restoreDc(-9999).restoreDc(-5);
    QTest::newRow("WMF deep SaveDC") << pixelWmf(deepWmf.rectangle(1, 1, 9, 9)) << false << QString();
    QTest::newRow("EMF deep SaveDC") << deepEmf.rectangle(1, 1, 9, 9).finish() << true << QString();
    QTest::newRow("WMF unbalanced RestoreDC")
        << pixelWmf(WmfWriter().restoreDc(-1).restoreDc(3).restoreDc(-32768).rectangle(1, 1, 9, 9)) << false
        << QString();
    // Covers infinity, NaN and a scale of 1e30, which is finite but takes any later coordinate far
    // beyond the range of an int.
    QTest::newRow("EMF NaN and infinite world transforms")
        << EmfWriter()
               .setWorldTransform(QTransform(qInf(), 0, 0, 1, 0, 0))
               .modifyWorldTransform(QTransform(1e30, 0, 0, 1e30, 0, 0), 2)
               .modifyWorldTransform(QTransform(qQNaN(), 0, 0, 1, 0, 0), 3)
               .rectangle(1, 1, 9, 9)
               .finish()
        << true << QString();
    // The mapping multiplies by 100000, so a pen and a font already near the largest int grow
    // further. The row asks only for an image, not for how the shapes look.
    QTest::newRow("EMF gigantic pen and font") << EmfWriter()
                                                      .createPen(1, psSolid, 0x7FFFFFFF, red)
                                                      .selectObject(1)
                                                      .createFont(2, -0x7FFFFFFF, QStringLiteral("Arial"))
                                                      .selectObject(2)
                                                      .setMapMode(8)
                                                      .setWindowExt(1, 1)
                                                      .setViewportExt(100000, 100000)
                                                      .rectangle(1, 1, 9, 9)
                                                      .extTextOutW(QPoint(0, 0), QStringLiteral("WWWWWWWW"))
                                                      .finish()
                                               << true << QString();
    // Pen style 1 is dashed. With dashes a few pixels long, an outline billions of pixels long
    // would be split into an enormous number of pieces if it were not limited first.
    QTest::newRow("EMF gigantic dashed outline")
        << EmfWriter()
               .createPen(1, 1, 3, red)
               .selectObject(1)
               .ellipse(-2000000000, -2000000000, 2000000000, 2000000000)
               .finish()
        << true << QString();
    // The corners are at the ends of the 32-bit range, so even the difference between two of them
    // does not fit into an int.
    QTest::newRow("EMF far-away coordinates")
        << EmfWriter().polygon({{-2147483647, -2147483647}, {2147483647, 0}, {0, 2147483647}}).finish()
        << true << QString();
    // 300 rectangles over 2000 x 2000 pixels paint 1.2 billion pixels from a file of a few
    // kilobytes. The limit therefore has to count the work done, not the size of the file.
    EmfWriter repaints(QSize(2000, 2000));
    for (int i = 0; i < 300; ++i) {
        repaints.rectangle(0, 0, 2000, 2000);
    }
    QTest::newRow("EMF repainting the picture hundreds of times")
        << repaints.finish() << true << QStringLiteral("draws too much");
    // One record more than the million named in the expected message, and each of them valid and
    // cheap, so only their number can be the reason.
    WmfWriter many;
    for (int i = 0; i < 1'000'001; ++i) {
        many.setBkMode(1);
    }
    QTest::newRow("WMF more than a million records")
        << pixelWmf(many) << false << QStringLiteral("more than 1000000 records");
    // The palettes are never deleted, so no slot becomes free and each of them needs a new one
    // until the table is full.
    WmfWriter objects;
    for (int i = 0; i < 65536; ++i) {
        objects.createPalette();
    }
    QTest::newRow("WMF more objects than the table holds")
        << pixelWmf(objects) << false << QStringLiteral("objects");
}

void TestMetafile::hostileInputs() {
    QFETCH(QByteArray, data);
    QFETCH(bool, enhanced);
    QFETCH(QString, failure);
    const QString name = enhanced ? QStringLiteral("hostile.emf") : QStringLiteral("hostile.wmf");
    try {
        // Calls the readers directly instead of through the helpers, because the name must be
        // known here: the messages are checked for it.
        const QImage image = enhanced ? readEnhancedMetafile(data, name) : readWindowsMetafile(data, name);
        // A null text stands for success and an empty one for any failure. isNull() keeps the two
        // apart, which isEmpty() would not.
        if (!failure.isNull()) {
            QFAIL(qPrintable(QStringLiteral("read without a failure; expected '%1'").arg(failure)));
        }
        QVERIFY(!image.isNull());
        // An accepted file must also give an image within the limit of 32768 pixels a side, so a
        // bad size cannot pass merely because nothing failed.
        QVERIFY(image.width() <= 32768 && image.height() <= 32768);
    } catch (const Failure& error) {
        const QString message = error.message();
        if (failure.isNull()) {
            QFAIL(qPrintable(QStringLiteral("unexpected failure: ") + message));
        }
        // A message must open in one of two ways, both with the file's name. An exception other
        // than Failure is not caught here and fails the test.
        QVERIFY2(message.startsWith(QStringLiteral("Cannot read '%1': ").arg(name)) ||
                     message.startsWith(QStringLiteral("The picture in '%1'").arg(name)),
                 qPrintable(message));
        // Every string contains the empty one, so rows that leave the wording open pass this check
        // with any message.
        QVERIFY2(message.contains(failure), qPrintable(message));
    }
}

void TestMetafile::messagesNameTheFileOnly() {
    try {
        readWindowsMetafile(QByteArray("nonsense"), QStringLiteral("/some/where/clip art.wmf"));
        // Reached only when the reader did not fail. QFAIL records the failure and returns, so the
        // handler below does not hide it.
        QFAIL("no failure");
    } catch (const Failure& error) {
        QCOMPARE(
            error.message(),
            QStringLiteral("Cannot read 'clip art.wmf': it is not a Windows metafile (no valid header)"));
    }
    try {
        // The folders must disappear from the message, while the name keeps its capitals as given.
        readEnhancedMetafile(QByteArray(), QStringLiteral("/some/where/logo.EMF"));
        QFAIL("no failure");
    } catch (const Failure& error) {
        QCOMPARE(error.message(),
                 QStringLiteral("Cannot read 'logo.EMF': it is not an enhanced metafile (no valid header)"));
    }
}

void TestMetafile::committedFixturesLoad_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    // Points and colours are parallel lists: each colour belongs to the point at the same place,
    // so both must have the same length in every row.
    QTest::addColumn<QList<QPoint>>("points");
    QTest::addColumn<QList<QRgb>>("colours");
    QTest::newRow("placeable.wmf") << "placeable.wmf" << QSize(192, 96)
                                   << QList<QPoint>{{50, 50}, {140, 50}, {5, 5}, {100, 93}, {50, 95}}
                                   << QList<QRgb>{red, blue, white, black, white};
    QTest::newRow("window.wmf") << "window.wmf" << QSize(160, 120)
                                << QList<QPoint>{{80, 40}, {5, 100}, {125, 85}, {135, 105}}
                                << QList<QRgb>{green, white, red, magenta};
    QTest::newRow("shapes.emf") << "shapes.emf" << QSize(120, 90)
                                << QList<QPoint>{{30, 30}, {85, 30}, {95, 65}, {105, 75}}
                                << QList<QRgb>{red, white, red, yellow};
    QTest::newRow("dual-emfplus.emf")
        << "dual-emfplus.emf" << QSize(80, 60) << QList<QPoint>{{40, 30}, {5, 5}} << QList<QRgb>{red, white};
}

void TestMetafile::committedFixturesLoad() {
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QFETCH(QList<QPoint>, points);
    QFETCH(QList<QRgb>, colours);
    if (qEnvironmentVariableIsEmpty("MURIVO_FIXTURES")) {
        QSKIP("MURIVO_FIXTURES is not set");
    }
    const Picture picture = loadPicture(fixture(name));
    // loadPicture gets only the file and has to tell the two formats apart itself, which the kind
    // shows. The tests on bytes in memory choose the reader by hand.
    QCOMPARE(picture.kind(),
             name.endsWith(QLatin1String(".wmf")) ? PictureKind::Metafile : PictureKind::EnhancedMetafile);
    QCOMPARE(picture.size(), size);
    for (qsizetype i = 0; i < points.size(); ++i) {
        QCOMPARE(rgbAt(picture.image(), points[i].x(), points[i].y()), colours[i]);
    }
}

void TestMetafile::matchesGdiPlayback_data() {
    // Metafiles recorded by a real GDI (tests/tools/gdi_record.cpp, run under Wine) beside GDI's own
    // playback of them. Curves' edges may differ by a pixel; anything misplaced, flipped or missing would
    // differ by far more.
    QTest::addColumn<QString>("name");
    QTest::newRow("EMF") << "gdi-clipart.emf";
    QTest::newRow("WMF") << "gdi-clipart.wmf";
}

// Compares every pixel with a stored picture and judges the share that differs, so no single pixel
// can fail the test.
void TestMetafile::matchesGdiPlayback() {
    QFETCH(QString, name);
    if (qEnvironmentVariableIsEmpty("MURIVO_FIXTURES")) {
        QSKIP("MURIVO_FIXTURES is not set");
    }
    const QImage ours = loadPicture(fixture(name)).image();
    // The reference is named after the whole file, for instance gdi-clipart.emf.reference.png, so
    // the two formats each have their own.
    const QImage reference(fixture(name + QStringLiteral(".reference.png")));
    // Must come before the loop, which uses the same coordinates in both images. A reference that
    // cannot be loaded is a null image of size 0 x 0 and stops the test here.
    QCOMPARE(ours.size(), reference.size());
    int differing = 0;
    for (int y = 0; y < ours.height(); ++y) {
        for (int x = 0; x < ours.width(); ++x) {
            differing += rgbAt(ours, x, y) != rgbAt(reference, x, y) ? 1 : 0;
        }
    }
    const double share = double(differing) / (ours.width() * ours.height());
    qInfo("%d of %d pixels differ from GDI's playback", differing, ours.width() * ours.height());
    // Less than 3 percent may differ; in a picture of 200 x 100 pixels that would be fewer than
    // 600. The message gives the share found as a percentage.
    QVERIFY2(share < 0.03, qPrintable(QString::number(share * 100, 'f', 2) + QLatin1Char('%')));
}

void TestMetafile::gdiRecordedTextLandsInItsBox_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("EMF") << "gdi-text.emf";
    QTest::newRow("WMF") << "gdi-text.wmf";
}

void TestMetafile::gdiRecordedTextLandsInItsBox() {
    // TextOut(75, 25, "Text") in 14-pixel bold Arial, dark red, over the hatched ellipse.
    QFETCH(QString, name);
    if (qEnvironmentVariableIsEmpty("MURIVO_FIXTURES")) {
        QSKIP("MURIVO_FIXTURES is not set");
    }
    const QImage image = loadPicture(fixture(name)).image();
    const QRgb darkRed = 0x800000;
    // Leaves one pixel of tolerance to the left of and above the text's starting point (75, 25),
    // and room to the right and below for slightly different font metrics.
    const QRect box(QPoint(74, 24), QPoint(115, 42));
    QVERIFY(countOf(image, darkRed, box) > 40);
    // The text's dark red must appear nowhere else, so text that was moved, doubled or drawn at
    // another scale is found even when part of it falls inside the box.
    QCOMPARE(countOutside(image, darkRed, box), 0);
}

int main(int argc, char** argv) {
    // Text needs fonts, fonts need a GUI application; no display is needed for that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Has to come after the platform is set, because the constructor reads that variable, and must
    // outlive the tests, which use fonts.
    QGuiApplication app(argc, argv);
    TestMetafile test;
    // qExec also handles the usual Qt Test arguments, such as the name of a single test. Its
    // result is 0 only if nothing failed, which makes it fit as the exit code.
    return QTest::qExec(&test, argc, argv);
}

#include "test_metafile.moc"
