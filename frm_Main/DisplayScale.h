#pragma once

#include <QSize>

namespace murivo {

// Room for what a desktop draws around a window at 100 %: its title bar and borders.
inline constexpr QSize windowFrameRoom{8, 32};

// The scale at which Murivo shows its windows. The desktop's own, unless the main window (its client
// area `window` and a frame of `frameRoom`, in units of 100 %) does not fit the screen's free area
// (`freeArea`, in screen pixels) at it: then the largest quarter step below it at which the window fits,
// but never less than 100 %. A desktop scale of 100 % or less stays as it is.
qreal fittingScale(qreal desktopScale, QSize freeArea, QSize window, QSize frameRoom = windowFrameRoom);

} // namespace murivo
