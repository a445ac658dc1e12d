/*
 * Finds the pixels of a run that did not show by comparing the screen before the run with the
 * screen now, and clicks them again. checkDrawing gathers the points and counts, repairRefusal
 * judges from the counts whether clicking again makes sense, repairDrawing clicks, and checkStatus
 * puts the outcome into words. The order of the missing points ties these steps together: the
 * repair walks the list from the front, so its click count also tells which entries were clicked.
 */
#include "engine/DrawingCheck.h"

#include "engine/ClickPacing.h"
#include "engine/Clicks.h"
#include "engine/RowScan.h"

#include <QLocale>

#include <algorithm>
#include <limits>

namespace murivo {

namespace {

// Guards each lookup of a pixel: a point may lie in the picture yet outside the area that was
// captured.
bool readable(const platform::ScreenPixels& pixels, platform::Point point) {
    return pixels.area.contains(point);
}

} // namespace

platform::Rect pictureArea(const QImage& copy, qint32 offsetX, qint32 offsetY) {
    const int x = screenCoordinate(offsetX, 0);
    const int y = screenCoordinate(offsetY, 0);
    const auto fit = [](int from, int length) {
        // Cuts the length so that start plus length stays within int: from 2147483600 with length
        // 100 gives 47. The subtraction is in 64 bits because a negative start would overflow int.
        return int(std::min<qint64>(length, qint64(std::numeric_limits<int>::max()) - from));
    };
    return {x, y, fit(x, copy.width()), fit(y, copy.height())};
}

DrawingCheck checkDrawing(const RunRecord& record, const platform::ScreenPixels& now) {
    DrawingCheck check;
    // The empty check returned here has checked at 0, which repairRefusal turns into "nothing to
    // check".
    if (!record.before || record.copy.isNull()) {
        return check;
    }
    const platform::ScreenPixels& before = *record.before;
    const int width = record.copy.width();
    for (const DrawnRow& drawn : record.rows) {
        const std::optional<PixelBytes> colour = pixelBytesOf(drawn.colour);
        if (!colour || drawn.row < 0 || drawn.row >= record.copy.height()) {
            continue;
        }
        const uchar* line = record.copy.constScanLine(drawn.row);
        // Offsets are taken from each row's own record, since they can change between the rows of
        // one run.
        const int y = screenCoordinate(drawn.offsetY, drawn.row);
        for (int column = 0; column < width; ++column) {
            const platform::Point point{screenCoordinate(drawn.offsetX, column), y};
            // A point missing from either capture enters no count, so the ratios in repairRefusal
            // cover only pixels that could be compared.
            if (!readable(before, point) || !readable(now, point)) {
                continue;
            }
            const uchar* pixel = line + std::ptrdiff_t(3) * column;
            const bool ofColour =
                pixel[0] == colour->red && pixel[1] == colour->green && pixel[2] == colour->blue;
            // The comparison is with the earlier screen, not with the picture's colour, so a pixel
            // that already had the pen's colour counts as missing.
            const bool unchanged = before.at(point) == now.at(point);
            if (ofColour) {
                ++check.checked;
                if (unchanged) {
                    check.missing.push_back(point);
                }
            } else {
                ++check.elsewhere;
                if (!unchanged) {
                    ++check.changedElsewhere;
                }
            }
        }
    }
    return check;
}

std::optional<QString> repairRefusal(const DrawingCheck& check) {
    if (check.checked == 0) {
        return QStringLiteral("nothing to check: no pixel the run drew is on the screen");
    }
    // More than half must be missing: 50 of 100 passes, 51 is refused. Doubling avoids the
    // rounding of a division.
    if (check.missing.size() * 2 > std::size_t(check.checked)) {
        return QStringLiteral("nothing clicked: %1 of %2 pixels unchanged (pen in the canvas' colour, or the "
                              "canvas moved)")
            .arg(countText(qint64(check.missing.size())), countText(check.checked));
    }
    if (check.elsewhere > 0 && check.changedElsewhere * 2 > check.elsewhere && !check.missing.empty()) {
        return QStringLiteral("nothing clicked: %1 of %2 pixels beside the drawing changed (the canvas moved "
                              "or scrolled)")
            .arg(countText(check.changedElsewhere), countText(check.elsewhere));
    }
    return std::nullopt;
}

Repair repairDrawing(const RunRecord& record, const DrawingCheck& check, RunState& state, const RunSeam& seam,
                     platform::Screen& screen) {
    state.CancelFlag = false;
    state.PauseFlag = false;
    Repair repair;
    Clicks clicks(seam);
    {
        const RunWatch watch(seam.brake, seam.target);
        seam.pacing.startRun(seam.delay);
        std::optional<int> row;
        try {
            for (const platform::Point point : check.missing) {
                // The empty optional equals no number, so events are also processed before the
                // first click.
                if (point.y != row) {
                    row = point.y;
                    // Once a row, as a run: the keys are handled here, and the flags stop the repair.
                    const ClickPacing::Moment pumpStart = seam.delay.now();
                    seam.pump.processPendingEvents();
                    seam.pacing.pumped(seam.delay, pumpStart);
                    // Tested before any click of the row; cancel wins when both flags are set.
                    if (state.CancelFlag) {
                        repair.end = RunEnd::Cancelled;
                        break;
                    }
                    if (state.PauseFlag) {
                        repair.end = RunEnd::Paused;
                        break;
                    }
                }
                clicks.click([point] { return point; });
            }
        } catch (const MouseMovedStop&) {
            // Caught inside the block, so a stopped repair still settles and reports the clicks it
            // made.
            repair.end = RunEnd::MouseMoved;
        } catch (const KeysHeldStop&) {
            repair.end = RunEnd::KeysHeld;
        }
        clicks.settle(); // the last click shows before the screen is read
        repair.clicked = clicks.drawn();
    }
    if (record.before) {
        if (const std::optional<platform::ScreenPixels> after = screen.read(record.before->area)) {
            qint64 still = 0;
            // Only the clicked front part of the list is looked at again; points after a stop were
            // never retried.
            for (std::size_t i = 0; i < std::size_t(repair.clicked); ++i) {
                const platform::Point point = check.missing[i];
                if (readable(*after, point) && after->at(point) == record.before->at(point)) {
                    ++still;
                }
            }
            repair.stillMissing = still;
        }
    }
    return repair;
}

QString checkStatus(const DrawingCheck& check, const std::optional<QString>& refusal,
                    const std::optional<Repair>& repair) {
    if (refusal) {
        return *refusal;
    }
    const qint64 missing = qint64(check.missing.size());
    if (missing == 0) {
        return check.checked == 1 ? QStringLiteral("the 1 pixel shows")
                                  : QStringLiteral("all %1 pixels show").arg(countText(check.checked));
    }
    QString did =
        QStringLiteral("%1 of %2 pixels did not show").arg(countText(missing), countText(check.checked));
    if (!repair) {
        return did;
    }
    QString after;
    if (repair->end != RunEnd::Finished && repair->end != RunEnd::Failed) {
        after = QStringLiteral("the repair stopped after %1 clicks").arg(countText(repair->clicked));
    } else {
        after = QStringLiteral("clicked again");
    }
    if (repair->stillMissing) {
        const qint64 shows = repair->clicked - *repair->stillMissing;
        // Both conditions are needed: after an early stop, every clicked pixel may show while
        // others were never clicked.
        if (*repair->stillMissing == 0 && repair->clicked == missing) {
            after += QStringLiteral(": all show");
        } else {
            // Unclicked pixels count as not showing: with 65 missing, 40 clicked and 3 of those
            // unchanged, it says 37 show and 28 still do not.
            after += QStringLiteral(": %1 show, %2 still do not")
                         .arg(countText(shows), countText(missing - shows));
        }
    }
    return did + QStringLiteral("; ") + after;
}

QString countText(qint64 count) {
    // The locale is fixed, so the grouping does not follow the system's settings.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(count);
}

} // namespace murivo
