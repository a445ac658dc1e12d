// A large picture through the main window as a user takes it, in a process of its own so that its memory
// is Murivo's alone: "Load Picture" of the file, a click on a pixel of a bitmap (the colour picked and
// counted; of another kind, its colour index typed), then
// a run with its waits taken out, on the desktop of DISPLAY. Prints, in one line: the load's time (ms),
// the resident memory after the count and after the run (KiB), the run's time, the time of a run that
// skips every row, and the time of reading every byte of its working copy once (ms), and the clicks the
// run made.
//   murivo_big_picture_run FILE X Y
#include "engine/RunSeam.h"
#include "frm_Main/LabeledEdit.h"
#include "frm_Main/StatusBar.h"
#include "frm_Main/frm_Main.h"
#include "picture/functions.h"
#include "platform/System.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLong();
        }
    }
    return 0;
}

class NoWaits final : public murivo::Delay {
public:
    void reseed() override {}
    int draw() override { return 0; }
    Moment now() override { return Clock::now(); }
    void sleepUntil(Moment /*moment*/) override {}
};

// Reads every byte of the picture once, as the least a scan of it takes.
double readMs(const QImage& picture) {
    const Clock::time_point start = Clock::now();
    std::uint64_t sum = 0;
    const std::size_t bytes = std::size_t(picture.width()) * 3;
    for (int y = 0; y < picture.height(); ++y) {
        const uchar* line = picture.constScanLine(y);
        std::size_t j = 0;
        for (; j + 8 <= bytes; j += 8) {
            std::uint64_t word;
            std::memcpy(&word, line + j, 8);
            sum ^= word;
        }
        for (; j < bytes; ++j) {
            sum ^= line[j];
        }
    }
    const double ms = msSince(start);
    volatile std::uint64_t sink = sum;
    (void)sink;
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: murivo_big_picture_run FILE X Y\n");
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Murivo"));
    try {
        const std::unique_ptr<murivo::platform::System> system = murivo::platform::connectToDesktop();
        TMain main(*system);
        main.move(0, 0);
        main.show();
        const Clock::time_point load = Clock::now();
        main.loadPictureFile(QString::fromLocal8Bit(argv[1]));
        const double loadMs = msSince(load);
        // The click on the pixel: its colour in the field, counted for the status panel. Only a bitmap is
        // picked from; for the other kinds the user types the colour's index.
        const QPoint at(std::atoi(argv[2]), std::atoi(argv[3]));
        if (main.loadedPicture().isBitmap()) {
            main.pic_ImageMouseDown(Qt::LeftButton, {}, at.x(), at.y());
        } else {
            main.Edit1->setText(QString::number(murivo::colourIndex(main.loadedPicture().image().pixel(at))));
        }
        const Clock::time_point until = Clock::now() + std::chrono::seconds(60);
        while (!main.statbar->runText().contains(QStringLiteral("of this colour")) && Clock::now() < until) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        QApplication::processEvents();
        const long afterCount = residentKiB();
        NoWaits noWaits;
        main.setDelay(&noWaits);
        // Its clicks land beside the main window.
        main.off_X->setText(QStringLiteral("1000"));
        main.off_Y->setText(QStringLiteral("900"));
        const Clock::time_point run = Clock::now();
        main.StartDrawing();
        const double runMs = msSince(run);
        const long afterRun = residentKiB();
        const QString done = main.statbar->runText();
        // What a run costs besides its rows (its working copy, the watches, the screen read before it): a
        // resume from past the last row, which skips them all.
        main.RestoreY = main.loadedPicture().height();
        const Clock::time_point skipped = Clock::now();
        main.ResumeDrawing();
        const double besidesRowsMs = msSince(skipped);
        const double read = readMs(murivo::makeWorkingCopy(main.loadedPicture()));
        std::printf("%.1f %ld %ld %.2f %.2f %.2f %s\n", loadMs, afterCount, afterRun, runMs, besidesRowsMs,
                    read, done.section(QLatin1Char(' '), 1, 1).toLatin1().constData());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
