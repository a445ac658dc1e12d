// Per row: the progress notification and the event pump, as a run does them, in the main window's own
// setting, without a tray and with trayer.
#include "bench/Benchmarks.h"
#include "bench/Seams.h"
#include "bench/Surroundings.h"
#include "engine/QtEventPump.h"
#include "frm_Main/LabeledEdit.h"
#include "frm_Main/TrayIcon.h"
#include "frm_Main/frm_Main.h"
#include "picture/Picture.h"

#include <QSystemTrayIcon>

#include <cstdio>
#include <thread>

namespace murivo::bench {

namespace {

struct RowFigures {
    bool tray = false;   // the icon sat in a tray
    double notify = 0;   // us per row: the notification alone
    double pump = 0;     // us per row: the event pump right after it
    double idlePump = 0; // us per row: the event pump with no notification before it
    double wholeRow = 0; // us per row of a real run over a picture one pixel wide
    double painted = 0;  // us per row, notification and pump, rows 20 ms apart: each one is painted
};

RowFigures measureRows(platform::System& system, bool withTray) {
    std::fprintf(stderr, "rows, %s\n", withTray ? "with a tray host" : "no tray");
    RowFigures figures;
    TMain main(system);
    main.show();
    if (withTray) {
        figures.tray = waitUntil(
            [&] {
                return main.JvTrayIcon1->trayAvailable() && main.JvTrayIcon1->icon()->geometry().isValid();
            },
            std::chrono::milliseconds(10000));
    }
    processEventsFor(std::chrono::milliseconds(300));
    constexpr int rows = 2000;
    const QString last = QString::number(rows - 1);
    QtEventPump pump;
    // As a run does it: the notification, then the pump, once per row.
    for (int round = 0; round < 2; ++round) { // the first round warms up
        Clock::duration notifying{};
        Clock::duration pumping{};
        for (int row = 0; row < rows; ++row) {
            const Clock::time_point a = Clock::now();
            main.JvTrayIcon1->notify(QStringLiteral("Progress"),
                                     QString::number(row) + QLatin1Char('/') + last, 100);
            const Clock::time_point b = Clock::now();
            pump.processPendingEvents();
            const Clock::time_point c = Clock::now();
            notifying += b - a;
            pumping += c - b;
        }
        figures.notify = microseconds(notifying) / rows;
        figures.pump = microseconds(pumping) / rows;
    }
    {
        // Rows that take longer than a refresh of the screen, as rows with clicks do: each text is
        // painted, and the program comes to it after a sleep.
        constexpr int slowRows = 100;
        Clock::duration spent{};
        for (int row = 0; row < slowRows; ++row) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const Clock::time_point start = Clock::now();
            main.JvTrayIcon1->notify(QStringLiteral("Progress"),
                                     QString::number(row) + QLatin1Char('/') + last, 100);
            pump.processPendingEvents();
            spent += Clock::now() - start;
        }
        figures.painted = microseconds(spent) / slowRows;
    }
    processEventsFor(std::chrono::milliseconds(300)); // the balloon expires
    {
        const Clock::time_point start = Clock::now();
        for (int row = 0; row < rows; ++row) {
            pump.processPendingEvents();
        }
        figures.idlePump = microseconds(Clock::now() - start) / rows;
    }
    // The whole thing: the main window's own run over a white picture one pixel wide.
    QImage picture(1, rows, QImage::Format_RGB888);
    picture.fill(Qt::white);
    main.setLoadedPicture(Picture(PictureKind::Bitmap, picture));
    main.Edit1->setText(redIndex);
    ZeroDelay delay;
    main.setDelay(&delay);
    std::vector<double> times;
    for (int i = 0; i < 3; ++i) {
        const Clock::time_point start = Clock::now();
        main.StartDrawing();
        times.push_back(microseconds(Clock::now() - start) / rows);
    }
    figures.wholeRow = median(times);
    main.setDelay(nullptr);
    return figures;
}

void addLines(Table& table, const RowFigures& rows, const QString& where) {
    table.add({QStringLiteral("Per row, %1: progress notification (us)").arg(where),
               number(rows.notify, 1),
               {},
               {},
               {},
               {}});
    table.add({QStringLiteral("Per row, %1: event pump after it (us)").arg(where),
               number(rows.pump, 1),
               QStringLiteral("pump alone: %1").arg(number(rows.idlePump, 1)),
               {},
               {},
               {}});
    table.add({QStringLiteral("Per row, %1: notification + pump (us)").arg(where),
               number(rows.notify + rows.pump, 1),
               {},
               {},
               QStringLiteral("< 100"),
               yesNo(rows.notify + rows.pump < 100)});
    table.add({QStringLiteral("Per row, %1: main window's run, picture 1 pixel wide (us)").arg(where),
               number(rows.wholeRow, 1),
               {},
               {},
               QStringLiteral("< 100"),
               yesNo(rows.wholeRow < 100)});
    table.add(
        {QStringLiteral("Per row, %1: notification + pump, rows 20 ms apart, each painted (us)").arg(where),
         number(rows.painted, 1),
         {},
         {},
         {},
         {}});
}

} // namespace

void rows(Context& context) {
    addLines(context.table, measureRows(context.system, false), QStringLiteral("no tray"));
    const TrayHost trayer;
    if (!trayer.ready()) {
        context.table.problem(QStringLiteral("rows: trayer did not start; is it installed?"));
    }
    const RowFigures trayRows = measureRows(context.system, true);
    addLines(context.table, trayRows,
             trayRows.tray ? QStringLiteral("trayer") : QStringLiteral("trayer (icon not docked!)"));
}

} // namespace murivo::bench
