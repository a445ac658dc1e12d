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
    Spread ratio;         // over the rounds
    double wall = 0;      // s, of the median round
    double drawn = 0;     // s, of the median round
    double overshoot = 0; // us per sleep, of the median round
};

// Where a run's time beyond its waits goes, in us per click, from a run through a timed seam.
struct RunBreakdown {
    double ratio = 0;
    double lateness = 0; // sleeps beyond what was drawn
    double pointer = 0;  // moves and clicks
    double rows = 0;     // notifications and event pumps
    double rest = 0;     // scan, fields, the random numbers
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
        double ratio, wall, drawn, overshoot;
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
        done.push_back({wall / drawn, wall, drawn, delay.overshootMicroseconds()});
        std::fprintf(stderr, "  round %d: %.4f (%.3f s / %.3f s)\n", r + 1, wall / drawn, wall, drawn);
    }
    std::vector<double> ratios;
    for (const Round& round : done) {
        ratios.push_back(round.ratio);
    }
    figures.ratio = spreadOf(ratios);
    std::sort(done.begin(), done.end(), [](const Round& a, const Round& b) { return a.ratio < b.ratio; });
    const Round& middle = done[done.size() / 2];
    figures.wall = middle.wall;
    figures.drawn = middle.drawn;
    figures.overshoot = middle.overshoot;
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
    parts.lateness = (seconds(delay.slept()) - double(delay.drawnMs()) / 1e3) * perClick;
    parts.pointer = seconds(timed.pointing()) * perClick;
    parts.rows = seconds(timed.notifying() + timed.pumping()) * perClick;
    parts.rest = wall * perClick - double(delay.drawnMs()) * 1e3 / double(run.points.size()) -
                 parts.lateness - parts.pointer - parts.rows;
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
             QStringLiteral("median round %1 s / %2 s; sleeps %3 us late")
                 .arg(number(figures.wall, 3), number(figures.drawn, 3), number(figures.overshoot, 1)),
             {},
             QStringLiteral("<= 1.005"),
             yesNo(figures.ok && figures.ratio.median <= 1.005)});
    };
    std::fprintf(stderr, "whole run, trayer, default timer slack\n");
    line(measure(main, recorder, run, rounds), QStringLiteral("trayer, default timer slack"));
    platform::requestPreciseSleeps(); // as the application does at start-up
    std::fprintf(stderr, "whole run, trayer, precise sleeps\n");
    line(measure(main, recorder, run, rounds),
         QStringLiteral("trayer, precise sleeps (as the application runs)"));
    std::fprintf(stderr, "whole run through a timed seam\n");
    const RunBreakdown parts = breakDown(context.system, main, recorder, run);
    context.table.add({QStringLiteral("Whole run, where the time beyond the waits goes (us per click)"),
                       QStringLiteral("pointer %1, rows %2, late sleeps %3, rest %4")
                           .arg(number(parts.pointer, 1), number(parts.rows, 1), number(parts.lateness, 1),
                                number(parts.rest, 1)),
                       QStringLiteral("ratio of this run: %1").arg(number(parts.ratio, 4)),
                       {},
                       {},
                       {}});
}

} // namespace murivo::bench
