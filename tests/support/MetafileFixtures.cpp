/*
 * Composes four sample metafiles by chaining writer calls, each chain ending in a finish call that
 * returns the bytes. The drawing state carries over from record to record, so a pen, brush or mode
 * must be set before the shapes that use it. The table at the end pairs file names with builder
 * functions, and nothing is built until one is called.
 */
#include "tests/support/MetafileFixtures.h"

#include "tests/support/MetafileWriter.h"

namespace murivo::test {

// A 2 x 4 picture of eight colours: rows red/green, blue/yellow, cyan/magenta, black/white.
QImage eightColours() {
    QImage image(2, 4, QImage::Format_RGB32);
    const QRgb colours[4][2] = {{red, green}, {blue, yellow}, {cyan, magenta}, {black, white}};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 2; ++x) {
            image.setPixel(x, y, 0xFF000000u | colours[y][x]);
        }
    }
    return image;
}

QByteArray placeableFixture() {
    // 1440 units per inch (twips): the 2880 x 1440 box is 192 x 96 pixels; 15 units are one pixel.
    WmfWriter w;
    w.setMapMode(8).setWindowOrg(0, 0).setWindowExt(2880, 1440);
    // WMF create records carry no index: an object takes the lowest free slot. Nothing is deleted
    // here, so the numbers selected follow the order of creation, 0 to 3.
    w.createPen(psNull, 0, black).selectObject(0);
    w.createBrush(bsSolid, red).selectObject(1);
    w.rectangle(150, 150, 1350, 1350); // pixels 10..90
    w.createBrush(bsSolid, blue).selectObject(2);
    w.ellipse(1500, 150, 2700, 1350); // pixels 100..180
    w.createPen(psSolid, 0, black).selectObject(3);
    w.moveTo(0, 1395).lineTo(2880, 1395); // pixel row 93
    // The box is made from two points because QRect's right() is then exactly 2880; made from a
    // width it would be 2879.
    return w.finishPlaceable(QRect(QPoint(0, 0), QPoint(2880, 1440)), 1440);
}

QByteArray windowFixture() {
    // No placeable header: the window extent, 160 x 120, is the size.
    WmfWriter w;
    w.setMapMode(8).setWindowOrg(0, 0).setWindowExt(160, 120);
    w.createBrush(bsSolid, green).selectObject(0);
    w.createPen(psSolid, 0, blue).selectObject(1);
    w.polygon({{10, 10}, {150, 10}, {80, 110}});
    w.createFont(-20, "Arial", 700).selectObject(2);
    w.setTextColour(red).setBkMode(transparent);
    w.textOut(20, 90, "AB");
    w.stretchDib(QRect(120, 80, 20, 40), QRect(0, 0, 2, 4), dib24(eightColours()));
    return w.finish();
}

QByteArray emfFixture() {
    EmfWriter w(QSize(120, 90));
    // Created EMF objects are selected by the index given at creation; stock objects need no
    // create record.
    w.createBrush(1, bsSolid, red).selectObject(1).selectObject(stock | 8); // NULL_PEN
    w.rectangle(10, 10, 50, 50);
    w.createPen(2, psSolid, 3, blue).selectObject(2).selectObject(stock | 5); // NULL_BRUSH
    w.ellipse(60, 10, 110, 50);
    w.createFont(3, -16, QStringLiteral("Arial")).selectObject(3).setTextColour(green).setBkMode(transparent);
    w.extTextOutW(QPoint(10, 60), QStringLiteral("Murivo"));
    w.stretchDibits(QRect(90, 60, 20, 20), QRect(0, 2, 2, 2), dib24(eightColours()));
    return w.finish();
}

QByteArray dualFixture() {
    EmfWriter w(QSize(80, 60));
    // The EMF+ records come first and end by handing drawing back to the ordinary records, so the
    // red rectangle lands on the blue.
    w.emfPlusFill(blue, QSize(80, 60));
    w.createBrush(1, bsSolid, red).selectObject(1).selectObject(stock | 8);
    w.rectangle(20, 20, 60, 40);
    return w.finish();
}

const std::array<MetafileFixture, 4> metafileFixtures{{
    {"placeable.wmf", placeableFixture},
    {"window.wmf", windowFixture},
    {"shapes.emf", emfFixture},
    {"dual-emfplus.emf", dualFixture},
}};

} // namespace murivo::test
