#pragma once

// What the picture fuzz targets share: the Qt application the readers need, and the one rule for
// reading untrusted bytes: a picture within the limits or a Failure naming the file, and nothing else.
#include "failure/Failure.h"
#include "fuzz/FuzzSupport.h"
#include "picture/limits/PictureLimits.h"

#include <QGuiApplication>
#include <QImage>

#include <exception>
#include <optional>

namespace murivo::fuzz {

// Qt's image readers, fonts and painters need an application object. The fuzzers run without a
// display, and Qt's warnings about bad data would only slow them down.
inline void startApplication() {
    static int argc = 1;
    static char name[] = "murivo-fuzz";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    static QGuiApplication application(argc, argv);
}

inline bool withinLimits(QSize size) {
    return size.width() >= 0 && size.height() >= 0 && size.width() <= maxPictureSide &&
           size.height() <= maxPictureSide &&
           workingCopyBytes(size.width(), size.height()) <= maxWorkingCopyBytes;
}

// Reads untrusted bytes: the image when the read succeeds, nothing when it fails with a Failure whose
// message names the file. Any other exception, a message without the file's name, or a picture beyond
// the limits is a finding.
template <class Read> std::optional<QImage> pictureOrFailure(const QString& fileName, Read&& read) {
    std::optional<QImage> image;
    try {
        image = read();
    } catch (const Failure& failure) {
        const QString message = failure.message();
        if (!message.contains(QLatin1Char('\'') + fileName + QLatin1Char('\''))) {
            finding("a failure that does not name the file", message);
        }
        return std::nullopt;
    } catch (const std::exception& error) {
        finding("an exception that is not a Failure", QString::fromLocal8Bit(error.what()));
    } catch (...) {
        finding("an exception that is not a Failure");
    }
    if (!withinLimits(image->size())) {
        finding("a picture beyond the limits",
                QStringLiteral("%1 x %2").arg(image->width()).arg(image->height()));
    }
    return image;
}

} // namespace murivo::fuzz
