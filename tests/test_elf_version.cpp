// The version record of ELF executables: read back from the built program, from copies of it patched or
// cut short, from small ELF files made here in every layout and with every damage, from files that are
// no executable and from paths that are no file. The reader never crashes and never throws.
#include "platform/VersionInfo.h"
#include "tests/support/ElfFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <optional>
#include <string>

using murivo::platform::FileVersion;
using murivo::platform::readFileVersion;
using namespace murivo::test;

namespace {

// Calls to the reader in these tests go through here. The reader takes a byte string, so the path
// is first put into the encoding the file system uses for names, and the tests can build their
// paths with Qt.
std::optional<FileVersion> versionOf(const QString& path) {
    return readFileVersion(QFile::encodeName(path).toStdString());
}

// The four numbers dotted, or "none".
QString dotted(const std::optional<FileVersion>& version) {
    // The word stands in for a missing version, so a table row can expect "none" just as it
    // expects numbers, and a failed comparison prints what was read instead of a bare false.
    if (!version) {
        return QStringLiteral("none");
    }
    const auto& n = version->fileVersion;
    return QStringLiteral("%1.%2.%3.%4").arg(n[0]).arg(n[1]).arg(n[2]).arg(n[3]);
}

// The file version the build gave the program (cmake/MurivoVersion.cmake).
std::array<quint16, 4> builtVersion() {
    // Parts that are missing stay 0 and parts after the fourth are ignored: "1.2" gives 1, 2, 0,
    // 0. A part that is not a number also becomes 0, since toUInt returns 0 for it.
    const QStringList parts = QStringLiteral(MURIVO_FILE_VERSION).split(QLatin1Char('.'));
    std::array<quint16, 4> numbers{};
    for (qsizetype i = 0; i < parts.size() && i < 4; ++i) {
        numbers[size_t(i)] = quint16(parts[i].toUInt());
    }
    return numbers;
}

} // namespace

// Lets QTest keep an ElfShape in a data column and QFETCH take it out again. The macro has to
// stand outside any namespace, hence its place after the unnamed one.
Q_DECLARE_METATYPE(ElfShape)

class TestElfVersion : public QObject {
    Q_OBJECT
private slots:
    void theBuiltProgramCarriesItsVersion() {
        const auto version = versionOf(QStringLiteral(MURIVO_EXECUTABLE));
        // A failed check returns from the test function, so the lines below may dereference the
        // version.
        QVERIFY2(version.has_value(), MURIVO_EXECUTABLE);
        QCOMPARE(version->fileVersion, builtVersion());
        QCOMPARE(version->productVersion, std::string(MURIVO_PRODUCT_VERSION));
        QCOMPARE(dotted(version), QStringLiteral(MURIVO_FILE_VERSION));
    }

    void thisTestCarriesItsOwnVersion() {
        // This test program was built with 2.10.0.7.
        const auto version = versionOf(QCoreApplication::applicationFilePath());
        // Compared as text before the check for a value, so that a missing version shows up as
        // "none" in the failure. The next check then guards the dereference.
        QCOMPARE(dotted(version), QStringLiteral("2.10.0.7"));
        QVERIFY(version.has_value());
        QCOMPARE(version->productVersion, std::string("2.10.0.7"));
    }

    // The first column names a patch that the test function knows. A word it does not know, such
    // as "none" in the last row, leaves the bytes alone; that row shows that copying by itself
    // does not lose the version.
    void aPatchedCopyOfTheProgram_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("expected");
        QTest::newRow("other numbers") << "numbers"
                                       << "2.10.0.7";
        QTest::newRow("largest numbers") << "largest"
                                         << "65535.65535.65535.65535";
        QTest::newRow("record magic damaged") << "magic"
                                              << "none";
        QTest::newRow("section renamed") << "name"
                                         << "none";
        QTest::newRow("unchanged copy") << "none" << MURIVO_FILE_VERSION;
    }
    void aPatchedCopyOfTheProgram() {
        QFETCH(QString, change);
        QFETCH(QString, expected);
        QByteArray bytes = readWhole(QStringLiteral(MURIVO_EXECUTABLE));
        QVERIFY(!bytes.isEmpty());
        // Only the record in the version section is changed (the debugging information may hold
        // another copy of its bytes, which must not matter).
        const std::optional<VersionSection> section = findVersionSection(bytes);
        QVERIFY(section.has_value());
        const qsizetype at = section->recordOffset;
        QByteArray numbers;
        for (const quint16 n : builtVersion()) {
            // Low byte first, as the record in the program stores its numbers: 10 becomes 0a 00.
            numbers += char(n & 0xff);
            numbers += char(n >> 8);
        }
        // Pins the layout that the patches below count on: 15 characters and a NUL make 16 bytes
        // of magic, then four numbers of two bytes, 24 in all. If the record moved or grew, the
        // test would stop here instead of patching the wrong bytes.
        QCOMPARE(bytes.mid(at, 24), QByteArray("MURIVO-FILEVER1") + '\0' + numbers);
        if (change == u"numbers") {
            // The pairs 02 00, 0a 00, 00 00 and 07 00 read low byte first are 2, 10, 0 and 7.
            // Eight bytes replace eight, so no offset in the file shifts.
            bytes.replace(at + 16, 8, QByteArray::fromHex("02000a0000000700"));
        } else if (change == u"largest") {
            // Two bytes of 0xff make 65535, the most that one number can hold; a reader that took
            // them as signed would show -1.
            bytes.replace(at + 16, 8, QByteArray(8, char(0xff)));
        } else if (change == u"magic") {
            bytes[at + 3] = 'X';
        } else if (change == u"name") {
            // Index 14 is the final "n" of the name. Changing one letter keeps the length, so the
            // other names in the table stay where their sections expect them.
            bytes[section->nameOffset + 14] = 'z'; // ".murivo_versioz"
        }
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("murivo"));
        QVERIFY(writeWhole(copy, bytes));
        QCOMPARE(dotted(versionOf(copy)), expected);
    }

    void truncatedCopiesHaveNoVersion() {
        const QByteArray bytes = readWhole(QStringLiteral(MURIVO_EXECUTABLE));
        QVERIFY(bytes.size() > 4096);
        // The section header table ends the file, so every shorter copy lacks part of it.
        QCOMPARE(quint64(bytes.size()),
                 littleEndian(bytes, 40, 8) + littleEndian(bytes, 58, 2) * littleEndian(bytes, 60, 2));
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("cut"));
        const qsizetype record = bytes.indexOf("MURIVO-FILEVER1");
        // Lengths up to 63 end inside the 64-byte file header, and 64 leaves the header with
        // nothing behind it. The cut at record + 20 falls behind the 16 bytes of magic and two of
        // the four numbers. The last two lose one whole section entry and a single byte.
        for (const qsizetype length :
             {qsizetype(0), qsizetype(1), qsizetype(4), qsizetype(16), qsizetype(52), qsizetype(63),
              qsizetype(64), record + 20, bytes.size() / 2, bytes.size() - 64, bytes.size() - 1}) {
            QVERIFY(writeWhole(copy, bytes.left(length)));
            QVERIFY2(!versionOf(copy).has_value(), qPrintable(QString::number(length)));
        }
    }

    void madeElfFiles_data() {
        QTest::addColumn<ElfShape>("shape");
        QTest::addColumn<bool>("readable");
        // The flags of a shape are, in order, 64-bit, big-endian and extended section numbering;
        // the damage comes fourth.
        QTest::newRow("64-bit little-endian") << ElfShape{true, false} << true;
        QTest::newRow("64-bit big-endian") << ElfShape{true, true} << true;
        QTest::newRow("32-bit little-endian") << ElfShape{false, false} << true;
        QTest::newRow("32-bit big-endian") << ElfShape{false, true} << true;
        // ELF moves a section count or name table index that is too large for the file header into
        // the first section entry, so the reader has to look there as well.
        QTest::newRow("extended section numbering") << ElfShape{true, false, true} << true;
        QTest::newRow("32-bit extended numbering") << ElfShape{false, true, true} << true;
        const std::pair<const char*, ElfDamage> damages[] = {
            {"record magic", ElfDamage::BadRecordMagic},
            {"other section name", ElfDamage::OtherSectionName},
            {"name outside the name table", ElfDamage::NameOutsideNameTable},
            {"section data outside the file", ElfDamage::SectionOutsideFile},
            {"section smaller than the record", ElfDamage::SectionTooSmall},
            {"section without bits in the file", ElfDamage::SectionWithoutBits},
            {"section table outside the file", ElfDamage::TableOutsideFile},
            {"section entries too small", ElfDamage::EntriesTooSmall},
            {"name table index too large", ElfDamage::NameTableIndexTooLarge},
            {"product version without end", ElfDamage::ProductVersionUnterminated},
            {"no section table", ElfDamage::NoSectionTable},
            {"unknown class", ElfDamage::BadClass},
            {"unknown byte order", ElfDamage::BadByteOrder},
        };
        // Two rows for each damage, which between them cover both header sizes and both byte
        // orders without trying all four combinations.
        for (const auto& [name, damage] : damages) {
            QTest::newRow(name) << ElfShape{true, false, false, damage} << false;
            QTest::addRow("%s, 32-bit big-endian", name) << ElfShape{false, true, false, damage} << false;
        }
    }
    void madeElfFiles() {
        QFETCH(ElfShape, shape);
        QFETCH(bool, readable);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("program"));
        QVERIFY(writeWhole(path, makeElf(shape)));
        const auto version = versionOf(path);
        QCOMPARE(version.has_value(), readable);
        if (readable) {
            // The same numbers are expected from every layout: 10 read in the wrong byte order
            // would be 2560. The extra parentheses keep the macro from splitting the braces at
            // their commas.
            QCOMPARE(version->fileVersion, (std::array<quint16, 4>{2, 10, 0, 7}));
            QCOMPARE(version->productVersion, std::string("2.10.0.7"));
        }
    }

    void filesThatAreNoExecutable_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("just some text, not a program\n");
        QTest::newRow("Windows program") << (QByteArray("MZ") + QByteArray(510, '\0'));
        // The literal is split because a hex escape takes all the hex digits that follow, and the
        // E would become part of it. The file ends before the byte that tells 32-bit from 64-bit.
        QTest::newRow("only the ELF magic") << QByteArray("\x7f"
                                                          "ELF");
        QByteArray garbage(4096, '\0');
        // A fixed seed gives the same bytes in each run, so a failure can be repeated.
        QRandomGenerator random(20090121);
        for (char& c : garbage) {
            c = char(random.bounded(256));
        }
        QTest::newRow("garbage") << garbage;
        // Magic, 64-bit class and little-endian order are now valid, so the reader gets past the
        // identification and meets random offsets and counts. The row above keeps its own bytes.
        garbage.replace(0, 6,
                        QByteArray("\x7f"
                                   "ELF\x02\x01"));
        QTest::newRow("garbage behind an ELF start") << garbage;
    }
    void filesThatAreNoExecutable() {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("file"));
        QVERIFY(writeWhole(path, content));
        QVERIFY(!versionOf(path).has_value());
    }

    void pathsThatAreNoFile() {
        QTemporaryDir dir;
        // A directory exists but holds no bytes to read as a file; the other two paths lead to
        // nothing.
        QVERIFY(!versionOf(dir.path()).has_value());
        QVERIFY(!versionOf(dir.filePath(QStringLiteral("missing"))).has_value());
        QVERIFY(!versionOf(QString()).has_value());
    }

    void damagedBytesNeverCrashTheReader() {
        // Every byte of a small valid file set to 0x00 and to 0xff in turn, then many random damages;
        // each must give a version or none, never a crash or a hang.
        const QByteArray valid = makeElf({});
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("damaged"));
        int readable = 0;
        for (qsizetype i = 0; i < valid.size(); ++i) {
            // Where the byte already has this value the file stays valid, which is harmless
            // because single results are only counted.
            for (const char value : {char(0), char(0xff)}) {
                QByteArray bytes = valid;
                bytes[i] = value;
                QVERIFY(writeWhole(path, bytes));
                readable += versionOf(path).has_value() ? 1 : 0;
            }
        }
        QRandomGenerator random(535343);
        for (int round = 0; round < 2000; ++round) {
            QByteArray bytes = valid;
            // One to six changes; they may hit the same byte twice.
            const int changes = 1 + int(random.bounded(6));
            for (int c = 0; c < changes; ++c) {
                bytes[random.bounded(int(bytes.size()))] = char(random.bounded(256));
            }
            QVERIFY(writeWhole(path, bytes));
            readable += versionOf(path).has_value() ? 1 : 0;
        }
        // Without this check, a reader that refused every file would pass.
        QVERIFY(readable > 0); // bytes the reader does not look at keep the version readable
    }
};

// This main creates a QCoreApplication, which applicationFilePath() needs.
QTEST_GUILESS_MAIN(TestElfVersion)
#include "test_elf_version.moc"
