#pragma once

#include <xcb/xcb.h>

namespace murivo::platform::x11 {

// Qt's xcb plugin asks XKB on its connection for every change of the keyboard's state, and that state
// holds the pointer's buttons too: every synthetic click, Murivo's own or another program's, sends Qt's
// connection four state notifications (the server reports the button's change twice, at the press and
// at the release), which Qt's event reader thread wakes up for and the UI thread then handles. Qt reads only
// the modifiers and the layout group of a notification (to turn keys into text). So, once Qt has made its
// selection, this narrows it on the same connection to changes of the modifiers (held, latched, locked:
// Shift, Ctrl, Caps Lock, Num Lock...) and of the group (a second keyboard layout). The map and new
// keyboard notifications Qt asked for stay as they are.
//
// True when the server took the new selection; without XKB there is nothing to narrow (false).
bool narrowKeyboardStateEvents(xcb_connection_t* connection);

} // namespace murivo::platform::x11
