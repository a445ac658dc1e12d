/*
 * Turns the numbers of a run into the short English texts shown before, during and after it. Times
 * are estimates: counts of waits and moves are multiplied by the mean costs from the header, and
 * the milliseconds are then rounded to a readable phrase. A click run is costed by its waits
 * alone, a stroke run by its waits and its moves. The functions keep no state, so each text
 * depends only on the arguments passed in.
 */
#include "engine/RunStatus.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <utility>

namespace murivo {

namespace {

// What a run has drawn: clicks, or in strokes the pixels the strokes went over.
QString clicks(qint64 count, RunStyle style) {
    if (style == RunStyle::Strokes) {
        return count == 1 ? QStringLiteral("1 pixel") : QStringLiteral("%1 pixels").arg(count);
    }
    return count == 1 ? QStringLiteral("1 click") : QStringLiteral("%1 clicks").arg(count);
}

qint64 waitsMs(qint64 waits) {
    return qint64(std::llround(double(waits) * meanWaitMs));
}

// A stroke run's time: a wait a stroke, a move for every pixel after a stroke's first.
qint64 strokesMs(qint64 pixels, qint64 strokes) {
    // The first pixel of each stroke is covered by its wait, so only pixels - strokes moves are
    // charged; the max keeps that from going negative. 1000 pixels in 10 strokes give 45 ms of
    // waits and 990 moves of 2.3 us, about 2 ms: 47 ms.
    return waitsMs(strokes) +
           qint64(std::llround(double(std::max<qint64>(0, pixels - strokes)) * strokeMoveUs / 1000));
}

} // namespace

QString aboutTime(qint64 ms) {
    if (ms < 1000) {
        return QStringLiteral("under 1 s");
    }
    // Rounded before the unit is chosen, so 59,500 ms becomes 60 s and reads "about 1 min", never
    // "about 60 s".
    const qint64 seconds = (ms + 500) / 1000;
    if (seconds < 60) {
        return QStringLiteral("about %1 s").arg(seconds);
    }
    if (seconds < 3600) {
        const qint64 rest = seconds % 60;
        return rest == 0 ? QStringLiteral("about %1 min").arg(seconds / 60)
                         : QStringLiteral("about %1 min %2 s").arg(seconds / 60).arg(rest);
    }
    // From an hour up the seconds are rounded into minutes: 7530 s gives 126 minutes, "about 2 h 6
    // min".
    const qint64 minutes = (seconds + 30) / 60;
    const qint64 rest = minutes % 60;
    return rest == 0 ? QStringLiteral("about %1 h").arg(minutes / 60)
                     : QStringLiteral("about %1 h %2 min").arg(minutes / 60).arg(rest);
}

QString countStatus(qint64 pixels, qint64 strokes) {
    // Without pixels there is nothing to time, so both estimates are left out.
    if (pixels == 0) {
        return QStringLiteral("0 pixels of this colour");
    }
    const QString count = pixels == 1 ? QStringLiteral("1 pixel of this colour")
                                      : QStringLiteral("%1 pixels of this colour").arg(pixels);
    const QString inStrokes = QStringLiteral("%1 %2 in %3 %4")
                                  .arg(pixels)
                                  .arg(pixels == 1 ? QStringLiteral("pixel") : QStringLiteral("pixels"))
                                  .arg(strokes)
                                  .arg(strokes == 1 ? QStringLiteral("stroke") : QStringLiteral("strokes"));
    return count + QStringLiteral(", ") + aboutTime(waitsMs(pixels)) + QStringLiteral("; ") + inStrokes +
           QStringLiteral(", ") + aboutTime(strokesMs(pixels, strokes));
}

QString progressStatus(const RunProgress& progress) {
    // clicksExpected already includes clicksDone, so it serves as the total here, and the
    // difference is what a stroke run still has to draw.
    return QStringLiteral("row %1 of %2, %3 of %4, %5 left")
        .arg(progress.row)
        .arg(progress.lastRow)
        .arg(progress.clicksDone)
        .arg(clicks(progress.clicksExpected, progress.style))
        .arg(aboutTime(progress.style == RunStyle::Strokes
                           ? strokesMs(progress.clicksExpected - progress.clicksDone, progress.waitsLeft)
                           : waitsMs(progress.waitsLeft)));
}

QString heldKeysText(platform::HeldKeys keys) {
    using platform::HeldKey;
    // The order of this table is the order of the names in the text, whatever order the keys were
    // pressed in.
    static constexpr std::pair<HeldKey, const char*> names[] = {
        {HeldKey::Control, "Ctrl"}, {HeldKey::Shift, "Shift"}, {HeldKey::Alt, "Alt"},
        {HeldKey::AltGr, "AltGr"},  {HeldKey::Super, "Super"},
    };
    QStringList held;
    for (const auto& [key, name] : names) {
        if (keys.has(key)) {
            held << QLatin1String(name);
        }
    }
    return held.join(QLatin1Char('+'));
}

QString keysHeldStatus(platform::HeldKeys keys, bool beforeFirst) {
    return QStringLiteral("release %1 to %2")
        .arg(heldKeysText(keys), beforeFirst ? QStringLiteral("start") : QStringLiteral("go on"));
}

QString endStatus(RunEnd end, const RunProgress& progress) {
    switch (end) {
    case RunEnd::Finished:
        // Only a finished run reports unanswered events; the other endings leave the count out.
        if (progress.unanswered > 0) {
            // The program did not show that it had taken them all: some may not have landed.
            return QStringLiteral("done: %1 drawn, %2 of them not seen taken by the program (Ctrl+F11 "
                                  "checks)")
                .arg(clicks(progress.clicksDone, progress.style))
                .arg(progress.unanswered);
        }
        return QStringLiteral("done: %1 drawn").arg(clicks(progress.clicksDone, progress.style));
    case RunEnd::Cancelled:
        return QStringLiteral("cancelled at row %1: %2 of %3 drawn")
            .arg(progress.row)
            .arg(progress.clicksDone)
            .arg(clicks(progress.clicksExpected, progress.style));
    // Both endings read the same to the user, since F6 resumes either.
    case RunEnd::Paused:
    case RunEnd::MouseMoved:
        return QStringLiteral("paused at row %1 (F6 resumes)").arg(progress.row);
    case RunEnd::KeysHeld:
        return QStringLiteral("paused at row %1: %2 was held (F6 resumes)")
            .arg(progress.row)
            .arg(heldKeysText(progress.heldKeys));
    case RunEnd::Failed:
        return QStringLiteral("stopped by an error at row %1: %2 drawn")
            .arg(progress.row)
            .arg(clicks(progress.clicksDone, progress.style));
    }
    // Reached only by a value outside the enumerators. Without a default label, compilers can warn
    // when a new ending has no case.
    return {};
}

} // namespace murivo
