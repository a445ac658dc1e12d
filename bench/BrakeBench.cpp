// The mouse brake's cost: one question against the X server's motion already received, and a whole run
// of the main window with the brake and without it, in alternating rounds.
#include "bench/Benchmarks.h"
#include "bench/Seams.h"
#include "bench/Surroundings.h"
#include "frm_Main/LabeledEdit.h"
#include "frm_Main/frm_Main.h"
#include "picture/Picture.h"
#include "platform/ForwardingSystem.h"
#include "platform/x11/X11MouseBrake.h"
#include "tests/support/QtX11.h"

#include <QLineEdit>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace murivo::bench {

namespace {

// The same desktop with no brake at all.
class WithoutBrake final : public platform::ForwardingSystem {
public:
    using ForwardingSystem::ForwardingSystem;
    platform::MouseBrake& mouseBrake() override { return platform::noMouseBrake(); }
};

// One run of the main window over 200 rows of 10 pixels of the colour, with the system's waits: its wall
// time over the waits it drew.
double runRatio(platform::System& system) {
    QImage picture(10, 200, QImage::Format_RGB888);
    picture.fill(QColor(255, 0, 0));
    TMain main(system);
    main.setLoadedPicture(Picture(PictureKind::Bitmap, picture));
    main.Edit1->setText(redIndex);
    main.off_X->setText(QStringLiteral("20"));
    main.off_Y->setText(QStringLiteral("300"));
    SummingDelay delay;
    main.setDelay(&delay);
    const Clock::time_point start = Clock::now();
    main.StartDrawing();
    const double wall = seconds(Clock::now() - start);
    main.setDelay(nullptr);
    return main.PauseFlag ? 0 : wall / (double(delay.drawnMs()) / 1e3);
}

} // namespace

void brake(Context& context) {
    // A question, as a run asks it before each click: one own move told, then whatever has arrived read,
    // and the pointer's place asked on the connection the moves go through.
    platform::x11::X11MouseBrake watch(test::qtConnection());
    watch.begin();
    constexpr int questions = 200000;
    const Clock::time_point start = Clock::now();
    int moved = 0;
    for (int i = 0; i < questions; ++i) {
        watch.movingTo({i % 1000, 500});
        moved += watch.userMoved() ? 1 : 0;
    }
    const double perQuestion = seconds(Clock::now() - start) * 1e9 / questions;
    watch.end();
    context.table.add({QStringLiteral("Mouse brake: one question before a click (ns)"),
                       number(perQuestion, 0),
                       QStringLiteral("a click's mean wait: 4,500,000 ns"),
                       {},
                       {},
                       {}});

    // Whole runs with the brake and without, in turn.
    WithoutBrake without(context.system);
    std::vector<double> with;
    std::vector<double> none;
    for (int r = 0; r < std::max(3, context.options.rounds); ++r) {
        with.push_back(runRatio(context.system));
        none.push_back(runRatio(without));
        std::fprintf(stderr, "  brake round %d: with %.4f, without %.4f\n", r + 1, with.back(), none.back());
    }
    const Spread withSpread = spreadOf(with);
    const Spread noneSpread = spreadOf(none);
    const bool ok = moved == 0 && std::none_of(with.begin(), with.end(), [](double v) { return v == 0; });
    context.table.add(
        {QStringLiteral("Whole run, 2,000 clicks: wall / waits drawn, with the brake vs without"),
         spreadText(withSpread, 4), QStringLiteral("without: %1").arg(spreadText(noneSpread, 4)),
         number(withSpread.median / noneSpread.median, 4) + QStringLiteral("x"), QStringLiteral("not worse"),
         yesNo(ok && withSpread.median <= noneSpread.median * 1.005)});
}

} // namespace murivo::bench
