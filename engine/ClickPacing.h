#pragma once

#include "engine/RunSeam.h"
#include "platform/TargetWatch.h"

namespace murivo {

// The rhythm of the clicks. Each wait ends at the moment of the previous click plus the delay drawn, so
// that the work between two clicks (the scan, the progress notification, the event pump, sending the
// click) is done inside the wait instead of being added to it; when that moment has passed already,
// the click goes out at once. It never catches up: an event pump that held the run longer than the
// longest wait (a dialog, a run started inside it, a dragged window) was a pause, and the next click
// waits its whole delay from the end of it.
//
// The program drawn in may need longer than the delay drawn to handle the previous click: the wait then
// lasts until it has (as far as the system lets Murivo see it), and that time counts inside the delay.
//
// One pacing serves a run and the runs started inside its event pump, so the delays between their
// clicks hold across them too.
class ClickPacing {
public:
    using Moment = Delay::Moment;

    // The longest wait a draw gives; an event pump longer than this is a pause.
    static constexpr std::chrono::milliseconds longestWait{9};

    // A run begins: its first wait counts from now.
    void startRun(Delay& delay);
    // Reseeds, draws and waits until the previous click's moment plus the delay drawn, and until the
    // program under the pointer has handled what was sent before; the click's moment is when that wait
    // ends. Tells how the wait for the program ended.
    platform::Answer waitBeforeClick(Delay& delay, platform::TargetWatch& target = platform::noTargetWatch());
    // The run waited for something else than its delay (the user's keys): the delay counts from now.
    void restart(Delay& delay);
    // The event pump, begun at start, has returned.
    void pumped(Delay& delay, Moment start);

private:
    Moment m_from{};
};

} // namespace murivo
