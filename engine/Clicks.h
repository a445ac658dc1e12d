#pragma once

#include "engine/RunSeam.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace murivo {

// Offset plus a pixel's position; sums beyond the 32-bit range stay at its ends.
inline int screenCoordinate(qint32 offset, int position) {
    const qint64 sum = qint64(offset) + qint64(position);
    return int(std::clamp<qint64>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Thrown out of a click or a stroke when the user's hand is on the mouse: the run stops there.
struct MouseMovedStop {};
// Thrown out of a click or a stroke when the program is ending: the run stops there, as a cancel does.
struct EndingStop {};

// Thrown out of a click or a stroke when the user still holds a modifier key after Clicks::keysBound:
// the run stops there, before anything of the click went out.
struct KeysHeldStop {
    platform::HeldKeys keys;
};

// Clicks and strokes as a run sends them: each after its wait (ClickPacing), which lasts until the
// program under the pointer has handled what was sent before; none while the user's hand is on the mouse
// (the brake) or while the user holds Ctrl, Shift, Alt, Super or AltGr, which would make a Ctrl+click of
// it (a paint program picks the colour under a Ctrl+click, and then draws in it).
class Clicks {
public:
    // How long a click waits for the user to let go of a modifier key before the run stops.
    static constexpr std::chrono::seconds keysBound{10};
    // How often the keys are asked again meanwhile.
    static constexpr std::chrono::milliseconds keysPoll{10};

    explicit Clicks(const RunSeam& seam)
        : m_seam(seam) {}

    // Where a stroke goes: through the picture's columns first to last of a row, at the offset.
    struct Row {
        qint32 offsetX = 0;
        int first = 0;
        int last = 0;
        int y = 0;
    };

    // One click: the wait, then the point is asked for (the run reads its offsets only then), then move,
    // press and release.
    template <class PointAfterWait> void click(PointAfterWait&& where) {
        wait();
        clickNow(where());
    }
    // One drag along a row: the wait, then the row is asked for, then pressed at (first, y), moved through
    // each following pixel up to (last, y) in turn, and released there; a stroke of one pixel is a click.
    // The program handles each move before the next goes out. A hand on the mouse between two moves
    // releases the button where the drag is and stops the run: the button is never left pressed.
    template <class RowAfterWait> void stroke(RowAfterWait&& where) {
        wait();
        strokeNow(where());
    }

    // Returns once the program has handled the last click or release: a program that takes a press where
    // the pointer is would otherwise draw towards wherever the user's hand takes the pointer next.
    void settle();

    // Pixels clicked or gone over by strokes so far.
    qint64 drawn() const { return m_drawn; }
    // Clicks and moves that went out before the program had shown that it took what came before.
    qint64 unanswered() const { return m_unanswered; }

private:
    void clickNow(platform::Point at);
    void strokeNow(Row row);
    void wait();
    void checkBrake();
    // Returns once the user holds no modifier key; throws KeysHeldStop when that takes too long.
    void awaitKeysUp();
    void moveTo(platform::Point point);
    void count(platform::Answer answer);

    const RunSeam& m_seam;
    bool m_pressedYet = false;
    qint64 m_drawn = 0;
    qint64 m_unanswered = 0;
};

// Watches for the user's hand on the mouse, and the program drawn in, from a run's start to its end,
// however it ends.
class RunWatch {
public:
    RunWatch(platform::MouseBrake& brake, platform::TargetWatch& target)
        : m_brake(brake)
        , m_target(target) {
        m_brake.begin();
        m_target.begin();
    }
    ~RunWatch() {
        m_target.end();
        m_brake.end();
    }
    RunWatch(const RunWatch&) = delete;
    RunWatch& operator=(const RunWatch&) = delete;

private:
    platform::MouseBrake& m_brake;
    platform::TargetWatch& m_target;
};

} // namespace murivo
