#pragma once

// What every fuzz target shares: how a finding stops the run, and the input as bytes.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace murivo::fuzz {

// Ends the run: libFuzzer keeps the input that led here as a crash.
[[noreturn]] inline void finding(const char* what, const QString& detail = {}) {
    std::fprintf(stderr, "\n*** fuzz finding: %s%s%s\n", what, detail.isEmpty() ? "" : ": ",
                 detail.toLocal8Bit().constData());
    std::fflush(stderr);
    std::abort();
}

inline QByteArray bytesOf(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

} // namespace murivo::fuzz
