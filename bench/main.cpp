// What a run costs beyond its own random waits, measured side by side with the tools a user would
// otherwise script clicks with and with what the machine can do, all on one private X server in one run.
//
//   murivo_bench [--clicks N] [--rounds R] [--only NAME,...] [--save FILE]
//
// Prints a Markdown table; --save writes it, with the machine it was taken on, to FILE as well.
#include "bench/Benchmarks.h"
#include "bench/Machine.h"
#include "bench/Surroundings.h"
#include "tests/support/XvfbServer.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace murivo;
using namespace murivo::bench;

namespace {

QStringList allNames() {
    QStringList names;
    for (const Benchmark& benchmark : benchmarks()) {
        names << QLatin1String(benchmark.name);
    }
    return names;
}

int usage() {
    std::fprintf(stderr, "usage: murivo_bench [--clicks N] [--rounds R] [--only %s] [--save FILE]\n",
                 qPrintable(allNames().join(QLatin1Char(','))));
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    QString save;
    QStringList only = allNames();
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "--clicks" && i + 1 < argc) {
            options.clicks = std::max(2, std::atoi(argv[++i]));
        } else if (arg == "--rounds" && i + 1 < argc) {
            options.rounds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--only" && i + 1 < argc) {
            only = QString::fromLocal8Bit(argv[++i]).split(QLatin1Char(','));
        } else if (arg == "--save" && i + 1 < argc) {
            save = QString::fromLocal8Bit(argv[++i]);
        } else {
            return usage();
        }
    }
    for (const QString& name : only) {
        if (!allNames().contains(name)) {
            return usage();
        }
    }
    const QString loadAtStart = loadAverage();

    test::XvfbServer xvfb(1600, 1000);
    if (!xvfb.running()) {
        std::fprintf(stderr, "cannot start Xvfb: %s\n", qPrintable(xvfb.error()));
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    showPointer();
    // No session bus (murivo_test_environment leaves it before main(), as test programs do): the tray icon
    // is an XEmbed one, in trayer or nowhere.
    // A runtime folder of its own (mode 0700), for this process and the programs it starts.
    const QTemporaryDir runtime;
    if (runtime.isValid()) {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Murivo"));
    QApplication::setQuitOnLastWindowClosed(false);
    std::unique_ptr<platform::System> system = platform::connectToDesktop();

    Table table;
    Context context{options, *system, table};
    QString methods;
    for (const Benchmark& benchmark : benchmarks()) {
        if (only.contains(QLatin1String(benchmark.name))) {
            benchmark.run(context);
            methods += QLatin1String(benchmark.method) + QLatin1Char('\n');
        }
    }

    const QString text = table.markdown();
    const QString about = machineDescription(options, loadAtStart);
    std::printf("%s\n%s", qPrintable(text), qPrintable(about));
    if (!save.isEmpty()) {
        QFile file(save);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(save));
            return 1;
        }
        QTextStream results(&file);
        results << "# Benchmark results\n\nTaken by `bench/run.sh` in one run on one private X server (a "
                   "second one "
                   "for the bare server's clicks). Load: the machine's load average over the last minute "
                   "when the "
                   "line was measured (the machine is shared).\n\n"
                << text << "\nMachine:\n\n"
                << about << "\nWhat each line measures:\n\n"
                << methods;
    }
    return 0;
}
