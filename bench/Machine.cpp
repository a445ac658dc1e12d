/*
 * Describes the conditions a set of benchmark figures was taken under, as lines of a Markdown
 * list. The values come from files under /proc and /etc, from one dpkg-query process per package,
 * from Qt and from the compiler's own macros. A value that cannot be found turns into a
 * placeholder text, so the description is still completed. The load at the start has to be taken
 * with loadAverage before the benchmarks run and handed in, since the second load figure is read
 * while the text is being built.
 */
#include "bench/Machine.h"

#include "bench/Surroundings.h"

#include <QFile>
#include <QSysInfo>
#include <QTextStream>

#include <thread>

namespace murivo::bench {

namespace {

// Without a key, the first line; with one, what follows the colon of the first line that begins
// with it, so "model name : X" gives "X". An unreadable file or a key not found gives "?".
QString firstLineOf(const QString& path, const QByteArray& key = {}) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("?");
    }
    // Files under /proc have no size, so they are read whole.
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (key.isEmpty()) {
            return QString::fromUtf8(line);
        }
        if (line.startsWith(key)) {
            // A line without a colon comes back whole, as indexOf then gives -1 and mid starts at
            // 0.
            return QString::fromUtf8(line.mid(line.indexOf(':') + 1).trimmed());
        }
    }
    return QStringLiteral("?");
}

// Any query that does not end normally reads as not installed, whatever the cause.
QString packageVersion(const char* package) {
    Process query(Program{
        QStringLiteral("/usr/bin/dpkg-query"),
        {QStringLiteral("-W"), QStringLiteral("-f"), QStringLiteral("${Version}"), QLatin1String(package)},
        {}});
    const Ended ended = query.wait(std::chrono::milliseconds(10000));
    return ended.normal ? QString::fromUtf8(ended.output).trimmed() : QStringLiteral("not installed");
}

} // namespace

QString loadAverage() {
    // The line also holds process counts and the last process id; only its first three fields are
    // the averages.
    return firstLineOf(QStringLiteral("/proc/loadavg")).section(QLatin1Char(' '), 0, 2);
}

QString machineDescription(const Options& options, const QString& loadAtStart) {
    QString text;
    QTextStream out(&text);
    out << "- CPU: " << firstLineOf(QStringLiteral("/proc/cpuinfo"), "model name") << ", "
        << std::thread::hardware_concurrency() << " logical cores\n";
    out << "- System: Debian " << firstLineOf(QStringLiteral("/etc/debian_version")) << ", Linux "
        << QSysInfo::kernelVersion() << "\n";
    out << "- X server: Xvfb " << packageVersion("xvfb") << " (private, 1600 x 1000 x 24), Qt " << qVersion()
        << ", Murivo built in Release with "
#if defined(__clang__)
        << "clang " << __clang_major__ << "." << __clang_minor__
#elif defined(__GNUC__)
        << "g++ " << __GNUC__ << "." << __GNUC_MINOR__
#endif
        << "\n";
    out << "- Peers: xdotool " << packageVersion("xdotool") << ", python3-pynput "
        << packageVersion("python3-pynput") << ", ImageMagick " << packageVersion("imagemagick-6.q16")
        << " (WMF through libmagickcore-6.q16-6-extra " << packageVersion("libmagickcore-6.q16-6-extra")
        << "), trayer " << packageVersion("trayer") << "\n";
    out << "- Clicks per sender and round: " << options.clicks << "; alternating rounds: " << options.rounds
        << "\n";
    out << "- Load average (1, 5, 15 min) at the start: " << loadAtStart
        << "; when the table was printed: " << loadAverage() << "\n";
    return text;
}

} // namespace murivo::bench
