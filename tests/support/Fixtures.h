#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace murivo::test {

// The path of a committed fixture file (tests/fixtures, handed to each test by CTest).
inline QString fixture(const QString& name) {
    return QDir(qEnvironmentVariable("MURIVO_FIXTURES")).filePath(name);
}

// A committed fixture's bytes, or nothing when it cannot be read.
inline QByteArray readFixture(const QString& name) {
    QFile file(fixture(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace murivo::test
