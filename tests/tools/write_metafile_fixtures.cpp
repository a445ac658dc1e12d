// Writes the metafile fixtures (tests/support/MetafileFixtures.h) anew into a folder, which is
// tests/fixtures when they are to be committed:
//   write_metafile_fixtures tests/fixtures
#include "tests/support/MetafileFixtures.h"

#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    for (const murivo::test::MetafileFixture& fixture : murivo::test::metafileFixtures) {
        const QString path = folder.filePath(QString::fromLatin1(fixture.name));
        QFile file(path);
        const QByteArray bytes = fixture.build();
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("%s: %lld bytes\n", qPrintable(path), static_cast<long long>(bytes.size()));
    }
    return 0;
}
