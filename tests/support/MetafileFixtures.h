#pragma once

// The metafiles committed in tests/fixtures, written record by record: the tests play them from here and
// from the committed files, and tests/tools/write_metafile_fixtures writes the files anew.

#include <QByteArray>
#include <QImage>

#include <array>

namespace murivo::test {

// A 2 x 4 picture of eight colours: rows red/green, blue/yellow, cyan/magenta, black/white.
QImage eightColours();

// A placeable WMF at 1440 units per inch (twips): 192 x 96 pixels, a red square, a blue circle, a line.
QByteArray placeableFixture();
// A WMF without a placeable header, its window extent 160 x 120 the size: a triangle, text, a bitmap.
QByteArray windowFixture();
// An EMF of 120 x 90: a red square, a blue ring, green text, a bitmap.
QByteArray emfFixture();
// An EMF with EMF+ records (a blue fill) before its GDI records (a red rectangle).
QByteArray dualFixture();

struct MetafileFixture {
    const char* name; // the file's name in tests/fixtures
    QByteArray (*build)();
};
extern const std::array<MetafileFixture, 4> metafileFixtures;

} // namespace murivo::test
