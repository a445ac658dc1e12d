#include "frm_Main/DisplayScale.h"

#include <cmath>

namespace murivo {

namespace {

bool fitsAt(qreal scale, QSize freeArea, QSize window, QSize frameRoom) {
    const QSize outer = window + frameRoom;
    return outer.width() * scale <= freeArea.width() && outer.height() * scale <= freeArea.height();
}

} // namespace

qreal fittingScale(qreal desktopScale, QSize freeArea, QSize window, QSize frameRoom) {
    if (desktopScale <= 1 || fitsAt(desktopScale, freeArea, window, frameRoom)) {
        return desktopScale;
    }
    // Quarter steps keep a window's units on whole screen pixels every fourth unit, as the desktops' own
    // steps (125 %, 150 %, 175 %) do.
    qreal scale = std::ceil(desktopScale * 4 - 1) / 4;
    while (scale > 1 && !fitsAt(scale, freeArea, window, frameRoom)) {
        scale -= 0.25;
    }
    return scale;
}

} // namespace murivo
