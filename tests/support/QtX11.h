#pragma once

#include <xcb/xcb.h>

namespace murivo::test {

// The X connection of the running Qt application.
xcb_connection_t* qtConnection();

// Waits until the X server has handled everything the Qt application sent, clicks included.
void syncQtConnection();

} // namespace murivo::test
