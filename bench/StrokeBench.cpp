// A stroke run against a click run over the same filled picture: the main window's own runs with the
// system's random waits and the real pointer, each checked event for event by a recording window.
#include "bench/Benchmarks.h"
#include "bench/Recorder.h"
#include "bench/Seams.h"
#include "bench/Surroundings.h"
#include "frm_Main/LabeledEdit.h"
#include "frm_Main/frm_Main.h"
#include "picture/Picture.h"

#include <QLineEdit>

#include <cstdio>

namespace murivo::bench {

namespace {

// A filled rectangle as wide as the 200 x 200 shape of a typical drawing, ten rows of it.
const QRect filledArea(100, 300, 200, 10);

// What the recorder must receive: a press and release per pixel, or per row a press at its first pixel,
// a motion to each following one and the release at its last.
std::vector<test::ButtonEvent> expectedEvents(bool strokes) {
    std::vector<test::ButtonEvent> events;
    for (int y = filledArea.top(); y <= filledArea.bottom(); ++y) {
        for (int x = filledArea.left(); x <= filledArea.right(); ++x) {
            if (!strokes) {
                events.push_back({true, 1, x, y});
                events.push_back({false, 1, x, y});
            } else if (x == filledArea.left()) {
                events.push_back({true, 1, x, y});
            } else {
                events.push_back({false, 0, x, y, true});
            }
        }
        if (strokes) {
            events.push_back({false, 1, filledArea.right(), y});
        }
    }
    return events;
}

struct Timed {
    bool ok = false;
    QString problem;
    double wall = 0; // s, from the start of the run to its return
};

Timed timedRun(TMain& main, Recorder& recorder, bool strokes) {
    const std::vector<test::ButtonEvent> expected = expectedEvents(strokes);
    recorder.expect(expected.size());
    const Clock::time_point start = Clock::now();
    if (strokes) {
        main.StartStrokes();
    } else {
        main.StartDrawing();
    }
    Timed timed;
    timed.wall = seconds(Clock::now() - start);
    recorder.waitForAll(patience(expected.size()));
    const std::vector<ReceivedEvent> received = recorder.received();
    timed.ok = received.size() == expected.size();
    for (std::size_t i = 0; timed.ok && i < expected.size(); ++i) {
        timed.ok = received[i].event == expected[i];
    }
    if (!timed.ok) {
        timed.problem =
            QStringLiteral("%1 of %2 events as expected").arg(received.size()).arg(expected.size());
    }
    return timed;
}

} // namespace

void strokes(Context& context) {
    QImage picture(filledArea.size(), QImage::Format_RGB888);
    picture.fill(red);
    TMain main(context.system);
    main.setLoadedPicture(Picture(PictureKind::Bitmap, picture));
    main.Edit1->setText(redIndex);
    main.off_X->setText(QString::number(filledArea.left()));
    main.off_Y->setText(QString::number(filledArea.top()));
    main.show();
    processEventsFor(std::chrono::milliseconds(300));
    Recorder recorder(filledArea.left(), filledArea.top(), filledArea.width(), filledArea.height(),
                      test::ClickRecorder::Motions::WhileButtonHeld);

    std::vector<double> clickWalls;
    std::vector<double> strokeWalls;
    std::vector<double> ratios;
    QString problem;
    for (int r = 0; r < context.options.rounds; ++r) {
        const Timed clicks = timedRun(main, recorder, false);
        const Timed strokes = timedRun(main, recorder, true);
        std::fprintf(stderr, "  round %d: clicks %.3f s, strokes %.3f s\n", r + 1, clicks.wall, strokes.wall);
        if (!clicks.ok || !strokes.ok) {
            problem = clicks.ok ? QStringLiteral("strokes: ") + strokes.problem
                                : QStringLiteral("clicks: ") + clicks.problem;
            continue;
        }
        clickWalls.push_back(clicks.wall);
        strokeWalls.push_back(strokes.wall);
        ratios.push_back(clicks.wall / strokes.wall);
    }
    const Spread ratio = spreadOf(ratios);
    const bool ok = problem.isEmpty() && !ratios.empty();
    context.table.add(
        {QStringLiteral("Stroke run against click run, filled 200 x 10 (2,000 pixels, 10 strokes), "
                        "system's waits: wall time"),
         ok ? spreadText(spreadOf(strokeWalls), 3, QStringLiteral(" s"))
            : QStringLiteral("failed: ") + problem,
         ok ? QStringLiteral("click run ") + spreadText(spreadOf(clickWalls), 3, QStringLiteral(" s"))
            : QString(),
         ok ? spreadText(ratio, 1, QStringLiteral("x")) : QString(), QStringLiteral(">= 10x"),
         yesNo(ok && ratio.median >= 10)});
}

} // namespace murivo::bench
