#include "engine/Clicks.h"

#include "engine/ClickPacing.h"

namespace murivo {

using platform::Answer;
using platform::Input;
using platform::Point;

void Clicks::count(Answer answer) {
    if (answer == Answer::Unanswered) {
        ++m_unanswered;
    }
}

// The wait drawn for a click or stroke, before its first move, counted from the previous one's moment and
// lasting at least until the program has handled the previous one; the brake is asked after it, and the
// keyboard, just before the click.
void Clicks::wait() {
    count(m_seam.pacing.waitBeforeClick(m_seam.delay, m_seam.target));
    checkBrake();
    awaitKeysUp();
}

// A hand on the mouse stops the run; so does the program's end.
void Clicks::settle() {
    count(m_seam.target.waitHandled());
}

void Clicks::checkBrake() {
    if (m_seam.ending.load(std::memory_order_relaxed)) {
        throw EndingStop{};
    }
    if (m_seam.brake.userMoved()) {
        throw MouseMovedStop{};
    }
}

void Clicks::awaitKeysUp() {
    platform::HeldKeys held = m_seam.keyboard.heldKeys();
    if (held.empty()) {
        return;
    }
    const Delay::Moment until = m_seam.delay.now() + keysBound;
    while (!held.empty()) {
        m_seam.display.keysHeld(held, !m_pressedYet);
        const Delay::Moment now = m_seam.delay.now();
        if (now >= until) {
            throw KeysHeldStop{held};
        }
        m_seam.delay.sleepUntil(now + keysPoll);
        held = m_seam.keyboard.heldKeys();
    }
    m_seam.display.keysHeld({}, !m_pressedYet);
    // The user took longer than any delay: the click goes out now, and the next one's delay counts from it.
    m_seam.pacing.restart(m_seam.delay);
    checkBrake();
}

// A move of the run's own, which the brake must not take for the user's.
void Clicks::moveTo(Point point) {
    m_seam.brake.movingTo(point);
    m_seam.pointer.moveTo(point.x, point.y);
}

void Clicks::clickNow(Point at) {
    moveTo(at);
    m_seam.pointer.leftDown();
    m_pressedYet = true;
    m_seam.pointer.leftUp();
    m_seam.target.sent(Input::Click, at);
    ++m_drawn;
}

void Clicks::strokeNow(Row row) {
    const int y = row.y;
    const int first = screenCoordinate(row.offsetX, row.first);
    if (row.first == row.last) {
        clickNow({first, y});
        return;
    }
    moveTo({first, y});
    m_seam.pointer.leftDown();
    m_pressedYet = true;
    m_seam.pointer.flush();
    m_seam.target.sent(Input::Press, {first, y});
    ++m_drawn;
    int at = first;
    try {
        for (int column = row.first + 1; column <= row.last; ++column) {
            const int x = screenCoordinate(row.offsetX, column);
            count(m_seam.target.waitHandled());
            checkBrake();
            moveTo({x, y});
            at = x;
            m_seam.pointer.flush();
            m_seam.target.sent(Input::Move, {x, y});
            ++m_drawn;
        }
        count(m_seam.target.waitHandled());
    } catch (...) {
        m_seam.pointer.leftUp(); // the button is never left pressed
        m_seam.target.sent(Input::Release, {at, y});
        throw;
    }
    m_seam.pointer.leftUp();
    m_seam.target.sent(Input::Release, {at, y});
}

} // namespace murivo
