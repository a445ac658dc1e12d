#include "resources/Resources.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QStringList>

// The pictures live in this static library; make sure they are registered before first use.
static void registerPictures() {
    static const bool done = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    (void)done;
}

namespace murivo::resources {

namespace {

// Places where metric-compatible copies of the Windows fonts are found (Debian's fonts-wine, and
// a folder next to the executable for self-contained installs).
QStringList fontFolders() {
    return {QStringLiteral("/usr/share/wine/fonts"), QStringLiteral("/usr/share/fonts/truetype/wine"),
            QStringLiteral("/usr/local/share/murivo/fonts")};
}

// Makes the family known to the application, loading a stand-in file when the system lacks it.
QString ensureFamily(const QString& family, const QStringList& files, const QString& fallback) {
    if (QFontDatabase::families().contains(family, Qt::CaseInsensitive)) {
        return family;
    }
    bool loaded = false;
    for (const QString& folder : fontFolders()) {
        for (const QString& file : files) {
            const QString path = QDir(folder).filePath(file);
            if (QFile::exists(path) && QFontDatabase::addApplicationFont(path) >= 0) {
                loaded = true;
            }
        }
        if (loaded) {
            break;
        }
    }
    if (loaded && QFontDatabase::families().contains(family, Qt::CaseInsensitive)) {
        return family;
    }
    return fallback;
}

QFont pixelFont(const QString& family) {
    QFont font(family);
    font.setPixelSize(11); // 8 points at 96 dots per inch
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace

QIcon applicationIcon() {
    static const QIcon icon = [] {
        registerPictures();
        QIcon result;
        for (const int side : {16, 32, 48, 128}) {
            result.addFile(QStringLiteral(":/murivo/icons/murivo-%1.png").arg(side), QSize(side, side));
        }
        return result;
    }();
    return icon;
}

QPixmap programPicture() {
    registerPictures();
    return QPixmap(QStringLiteral(":/murivo/icons/program.png"));
}

QFont tahoma8() {
    static const QString family =
        ensureFamily(QStringLiteral("Tahoma"), {QStringLiteral("tahoma.ttf"), QStringLiteral("tahomabd.ttf")},
                     QStringLiteral("DejaVu Sans"));
    return pixelFont(family);
}

QFont msSansSerif8() {
    static const QString family =
        ensureFamily(QStringLiteral("MS Sans Serif"), {QStringLiteral("ms_sans_serif.ttf")},
                     QStringLiteral("DejaVu Sans"));
    return pixelFont(family);
}

} // namespace murivo::resources
