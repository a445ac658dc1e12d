// A whole run of the main window (its tray icon, its event pump, the real pointer, the system's random
// waits) over a picture with 2,000 pixels of the colour, against the sum of the waits it drew.
#include "bench/Benchmarks.h"
#include "bench/Recorder.h"
#include "bench/Seams.h"
#include "bench/Surroundings.h"
#include "engine/DrawingRun.h"
#include "engine/QtEventPump.h"
#include "frm_Main/LabeledEdit.h"
#include "frm_Main/TrayIcon.h"
#include "frm_Main/frm_Main.h"
#include "picture/Picture.h"
#include "platform/Timers.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>

namespace murivo::bench {

namespace {

struct RunFigures {
    bool ok = true;
    QString problem;
    Spread ratio;          // over the rounds
    Spread ownRatio;       // the same, less the time waits ended late
    double wall = 0;       // s, of the median round
    double drawn = 0;      // s, of the median round
    double lateness = 0;   // us per wait, of the median round
    double lateMedian = 0; // us, the median wait's lateness, of the median round
    double late99 = 0;     // us, the lateness 99 of 100 waits stay below, of the median round
};

// Where a run's time goes beside its waits, in us per click, from a run through a timed seam.
struct RunBreakdown {
    double ratio = 0;
    double pointer = 0;  // moves and clicks, done inside the waits
    double rows = 0;     // notifications and event pumps, done inside the waits
    double lateness = 0; // waits that ended after their moment
    double beyond = 0;   // the whole run beyond the waits drawn
    long passed = 0;     // waits whose moment had come before they began
};

struct WholeRun {
    QImage picture;
    QRect area; // where the clicks land
    std::vector<QPoint> points;
};

WholeRun wholeRunPicture() {
    constexpr int clicks = 2000;
    WholeRun run;
    run.area = QRect(10, 300, 400, 200);
    std::mt19937 random(11);
    std::set<std::pair<int, int>> chosen; // (row, column), distinct
    while (int(chosen.size()) < clicks) {
        chosen.emplace(int(random() % unsigned(run.area.height())),
                       int(random() % unsigned(run.area.width())));
    }
    run.picture = QImage(run.area.size(), QImage::Format_RGB888);
    run.picture.fill(Qt::white);
    for (const auto& [row, column] : chosen) { // row-major, as the run clicks them
        run.picture.setPixel(column, row, red);
        run.points.emplace_back(run.area.left() + column, run.area.top() + row);
    }
    return run;
}

RunFigures measure(TMain& main, Recorder& recorder, const WholeRun& run, int rounds) {
    main.setLoadedPicture(Picture(PictureKind::Bitmap, run.picture));
    main.Edit1->setText(redIndex);
    main.off_X->setText(QString::number(run.area.left()));
    main.off_Y->setText(QString::number(run.area.top()));
    struct Round {
        double ratio, ownRatio, wall, drawn, lateness, lateMedian, late99;
    };
    std::vector<Round> done;
    RunFigures figures;
    for (int r = 0; r < rounds; ++r) {
        SummingDelay delay;
        main.setDelay(&delay);
        recorder.expect(2 * run.points.size());
        const Clock::time_point start = Clock::now();
        main.StartDrawing();
        const double wall = seconds(Clock::now() - start);
        main.setDelay(nullptr);
        const ClickRound received =
            checkClicks(recorder, run.points, start, recorder.waitForAll(patience(run.points.size())));
        if (!received.ok || delay.draws() != long(run.points.size())) {
            figures.ok = false;
            figures.problem =
                received.ok ? QStringLiteral("%1 waits drawn").arg(delay.draws()) : received.problem;
        }
        const double drawn = double(delay.drawnMs()) / 1e3;
        done.push_back({wall / drawn, (wall - seconds(delay.late())) / drawn, wall, drawn,
                        delay.latenessMicroseconds(), delay.latenessQuantile(0.5),
                        delay.latenessQuantile(0.99)});
        std::fprintf(stderr, "  round %d: %.4f (%.3f s / %.3f s)\n", r + 1, wall / drawn, wall, drawn);
    }
    std::vector<double> ratios;
    std::vector<double> ownRatios;
    for (const Round& round : done) {
        ratios.push_back(round.ratio);
        ownRatios.push_back(round.ownRatio);
    }
    figures.ratio = spreadOf(ratios);
    figures.ownRatio = spreadOf(ownRatios);
    std::sort(done.begin(), done.end(), [](const Round& a, const Round& b) { return a.ratio < b.ratio; });
    const Round& middle = done[done.size() / 2];
    figures.wall = middle.wall;
    figures.drawn = middle.drawn;
    figures.lateness = middle.lateness;
    figures.lateMedian = middle.lateMedian;
    figures.late99 = middle.late99;
    return figures;
}

// The same run through a seam that times each part, with the main window's tray icon.
RunBreakdown breakDown(platform::System& system, TMain& main, Recorder& recorder, const WholeRun& run) {
    const FixedFields fields(run.picture, redIndex, run.area.left(), run.area.top());
    QtEventPump pump;
    TimedSeam timed(system.pointer(), *main.JvTrayIcon1, pump);
    SummingDelay delay;
    RunState state;
    recorder.expect(2 * run.points.size());
    const Clock::time_point start = Clock::now();
    drawPicture(RunKind::Start, state, fields, RunSeam{timed, delay, timed, timed});
    const double wall = seconds(Clock::now() - start);
    recorder.waitForAll(patience(run.points.size()));
    const double perClick = 1e6 / double(run.points.size());
    RunBreakdown parts;
    parts.ratio = wall / (double(delay.drawnMs()) / 1e3);
    parts.pointer = seconds(timed.pointing()) * perClick;
    parts.rows = seconds(timed.notifying() + timed.pumping()) * perClick;
    parts.lateness = seconds(delay.late()) * perClick;
    parts.beyond = (wall - double(delay.drawnMs()) / 1e3) * perClick;
    parts.passed = delay.passed();
    return parts;
}

} // namespace

void wholeRun(Context& context) {
    const int rounds = context.options.rounds;
    const TrayHost trayer;
    if (!trayer.ready()) {
        context.table.problem(QStringLiteral("whole run: trayer did not start; is it installed?"));
    }
    const WholeRun run = wholeRunPicture();
    TMain main(context.system);
    main.show();
    waitUntil([&] { return main.JvTrayIcon1->trayAvailable(); }, std::chrono::milliseconds(10000));
    processEventsFor(std::chrono::milliseconds(300));
    Recorder recorder(run.area.left(), run.area.top(), run.area.width(), run.area.height());
    const auto line = [&](const RunFigures& figures, const QString& what) {
        context.table.add(
            {QStringLiteral("Whole run, 2,000 clicks, %1: wall / waits drawn").arg(what),
             figures.ok ? spreadText(figures.ratio, 4) : QStringLiteral("failed: ") + figures.problem,
             QStringLiteral("median round %1 s / %2 s; waits end %3 us late on average (median %4, 99th "
                            "percentile %5); less that lateness: %6")
                 .arg(number(figures.wall, 3), number(figures.drawn, 3), number(figures.lateness, 1),
                      number(figures.lateMedian, 2), number(figures.late99, 0),
                      spreadText(figures.ownRatio, 4)),
             {},
             QStringLiteral("<= 1.005"),
             yesNo(figures.ok && figures.ratio.median <= 1.005)});
    };
    std::fprintf(stderr, "whole run, trayer, default timer slack\n");
    line(measure(main, recorder, run, rounds),
         QStringLiteral("trayer, paced by the program, default timer slack"));
    platform::requestPreciseSleeps(); // as the application does at start-up
    std::fprintf(stderr, "whole run, trayer, precise sleeps\n");
    line(measure(main, recorder, run, rounds),
         QStringLiteral("trayer, paced by the program, precise sleeps (as the application runs)"));
    std::fprintf(stderr, "whole run through a timed seam\n");
    const RunBreakdown parts = breakDown(context.system, main, recorder, run);
    context.table.add(
        {QStringLiteral("Whole run, per click: the work, done inside the waits, and what is left over (us)"),
         QStringLiteral("pointer %1, rows %2; waits end late %3, whole run beyond the waits %4")
             .arg(number(parts.pointer, 1), number(parts.rows, 1), number(parts.lateness, 1),
                  number(parts.beyond, 1)),
         QStringLiteral("ratio of this run: %1; %2 of %3 waits had no time left")
             .arg(number(parts.ratio, 4))
             .arg(parts.passed)
             .arg(run.points.size()),
         {},
         {},
         {}});
}

} // namespace murivo::bench
